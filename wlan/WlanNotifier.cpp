#include "wlan/WlanNotifier.h"

#include "base/EscapeText.h"
#include "log/Log.h"
#include "nm/NmClient.h"
#include "nm/NmTypes.h"
#include "wlan/ScanWaiter.h"
#include "wlan/WlanReasonCodes.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <atomic>

namespace {

uint32_t ReasonForRefusal(const QString& errorName) {
    if (errorName.endsWith(QLatin1String(".NotAllowed")))
        return kWlanReasonScanNotAllowed;
    if (errorName.endsWith(QLatin1String(".PermissionDenied")) ||
        errorName.endsWith(QLatin1String(".AccessDenied")))
        return kWlanReasonScanDenied;
    return kWlanReasonScanFailed;
}

// The ACM event a device state change stands for, or 0 for none.
uint32_t AcmCodeForState(uint newState, uint oldState) {
    switch (newState) {
    case 40:
        return kAcmConnectionStart;
    case 100:
        return kAcmConnectionComplete;
    case 110:
        return kAcmDisconnecting;
    case 120:
        return kAcmConnectionAttemptFail;
    case 30:
        return oldState >= 40 ? kAcmDisconnected : 0;
    default:
        return 0;
    }
}

} // namespace

CWlanNotifier::CWlanNotifier(std::mutex& callbackLock)
    : m_callbackLock(callbackLock), m_bus(QStringLiteral("tolvane-wlan-unconnected")) {
    static std::atomic<int> serial{0};
    m_connectionName = QStringLiteral("tolvane-wlan-notifications-%1").arg(++serial);
}

bool CWlanNotifier::ConnectToBus() {
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName);
    if (!m_bus.isConnected())
        return false;
    auto* watcher =
        new QDBusServiceWatcher(nm::kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &CWlanNotifier::OnServiceOwnerChanged);
    // The bus itself going away (its daemon stopped) brings no NameOwnerChanged; the
    // library reports it as this local signal instead.
    m_bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                  QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                  SLOT(OnBusDisconnected()));
    // Taken as the whole message: QtDBus does not match an object-path argument to a
    // slot parameter here, and the path is all that is needed.
    if (!m_bus.connect(nm::kService, nm::kManagerPath, nm::kManagerInterface, QStringLiteral("DeviceRemoved"),
                       this, SLOT(OnDeviceRemoved(QDBusMessage))))
        DebugOutput("Listening to %s.DeviceRemoved failed: %s\n", qPrintable(nm::kManagerInterface),
                    EscapeText(m_bus.lastError().message().toStdString()).c_str());
    CScanWaiter::Instance().SetServiceLeft(false);
    return true;
}

void CWlanNotifier::DisconnectFromBus() {
    m_devices.clear();
    m_bus = QDBusConnection(QStringLiteral("tolvane-wlan-unconnected"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void CWlanNotifier::WatchDevices(const QHash<QString, WlanGuid>& devices) {
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (m_devices.contains(it.key()))
            continue;
        m_devices.insert(it.key(), it.value());
        CScanWaiter::Instance().SetInterfaceRemoved(it.value(), false);
        m_bus.connect(nm::kService, it.key(), nm::kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                      this, SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
        m_bus.connect(nm::kService, it.key(), nm::kDeviceInterface, QStringLiteral("StateChanged"), this,
                      SLOT(OnStateChanged(uint, uint, uint)));
    }
}

void CWlanNotifier::RequestScan(const QString& devicePath, const WlanGuid& guid) {
    QDBusMessage call = QDBusMessage::createMethodCall(nm::kService, devicePath, nm::kWirelessInterface,
                                                       QStringLiteral("RequestScan"));
    call.setArguments({QVariant::fromValue(QVariantMap())});
    // Bounded like every other call: a NetworkManager that never answers is a refusal.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CNmClient::kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, guid](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (!done->isError())
            return;
        // A request that NetworkManager took with it when it left: say so before the
        // failure's notification wakes the wait, so the wait knows why.
        if (!m_bus.isConnected() || !m_bus.interface()->isServiceRegistered(nm::kService).value())
            CScanWaiter::Instance().SetServiceLeft(true);
        const uint32_t reason = ReasonForRefusal(done->error().name());
        Notify(kAcmScanFail, guid, &reason);
    });
}

void CWlanNotifier::SetCallback(WlanNotificationCallback callback, void* context) {
    m_callback = callback;
    m_context = context;
}

void CWlanNotifier::OnPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                        const QStringList& invalidated) {
    (void)invalidated;
    if (interfaceName == nm::kWirelessInterface && changed.contains(QStringLiteral("LastScan")))
        Notify(kAcmScanComplete, SenderGuid(), nullptr);
}

void CWlanNotifier::OnStateChanged(uint newState, uint oldState, uint reason) {
    (void)reason;
    if (const uint32_t code = AcmCodeForState(newState, oldState))
        Notify(code, SenderGuid(), nullptr);
}

void CWlanNotifier::OnServiceOwnerChanged(const QString& service, const QString& oldOwner,
                                          const QString& newOwner) {
    (void)service;
    (void)oldOwner;
    CScanWaiter::Instance().SetServiceLeft(newOwner.isEmpty());
}

void CWlanNotifier::OnBusDisconnected() {
    CScanWaiter::Instance().SetServiceLeft(true);
}

void CWlanNotifier::OnDeviceRemoved(const QDBusMessage& removal) {
    if (removal.arguments().isEmpty())
        return;
    const auto found = m_devices.constFind(removal.arguments().constFirst().value<QDBusObjectPath>().path());
    if (found == m_devices.constEnd())
        return;
    CScanWaiter::Instance().SetInterfaceRemoved(found.value(), true);
    m_devices.erase(found);
}

WlanGuid CWlanNotifier::SenderGuid() const {
    return m_devices.value(message().path());
}

void CWlanNotifier::Notify(uint32_t code, const WlanGuid& guid, const uint32_t* reason) {
    WlanNotificationData data;
    data.notificationSource = kWlanNotificationSourceAcm;
    data.notificationCode = code;
    data.interfaceGuid = guid;
    data.dataSize = reason ? sizeof *reason : 0;
    data.data = reason;
    std::lock_guard<std::mutex> guard(m_callbackLock);
    if (m_callback != nullptr)
        m_callback(&data, m_context);
}
