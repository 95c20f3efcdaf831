#include "wlan/WlanNotifier.h"

#include "log/Log.h"
#include "nm/NmClient.h"
#include "nm/NmTypes.h"
#include "wlan/ScanWaiter.h"
#include "wlan/WlanReasonCodes.h"

#include <QDBusMessage>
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
uint32_t AcmCodeForState(nm::DeviceState newState, nm::DeviceState oldState) {
    using State = nm::DeviceState;
    switch (newState) {
    case State::Prepare:
        return kAcmConnectionStart;
    case State::Activated:
        return kAcmConnectionComplete;
    case State::Deactivating:
        return kAcmDisconnecting;
    case State::Failed:
        return kAcmConnectionAttemptFail;
    case State::Disconnected:
        // Only from a connection under way or made: at start-up the device comes from
        // being unavailable.
        return oldState >= State::Prepare ? kAcmDisconnected : 0;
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
    m_nm = std::make_unique<CNmClient>(m_bus);
    connect(m_nm->WatchService(this), &QDBusServiceWatcher::serviceOwnerChanged, this,
            &CWlanNotifier::OnServiceOwnerChanged);
    // The bus itself going away (its daemon stopped) brings no NameOwnerChanged.
    m_nm->ListenForBusGone(this, SLOT(OnBusDisconnected()));
    // Taken as the whole message: QtDBus does not match an object-path argument to a
    // slot parameter here, and the path is all that is needed.
    m_nm->Listen(nm::kManagerPath, nm::kManagerInterface, QStringLiteral("DeviceRemoved"), this,
                 SLOT(OnDeviceRemoved(QDBusMessage)));
    CScanWaiter::Instance().SetServiceLeft(false);
    return true;
}

void CWlanNotifier::DisconnectFromBus() {
    m_devices.clear();
    m_nm.reset();
    m_bus = QDBusConnection(QStringLiteral("tolvane-wlan-unconnected"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void CWlanNotifier::WatchDevices(const QHash<QString, WlanGuid>& devices) {
    if (!m_nm)
        return;
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (m_devices.contains(it.key()))
            continue;
        m_devices.insert(it.key(), it.value());
        CScanWaiter::Instance().SetInterfaceRemoved(it.value(), false);
        m_nm->Listen(it.key(), nm::kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
        m_nm->Listen(it.key(), nm::kDeviceInterface, QStringLiteral("StateChanged"), this,
                     SLOT(OnStateChanged(uint, uint, uint)));
    }
}

void CWlanNotifier::RequestScan(const QString& devicePath, const WlanGuid& guid) {
    const uint32_t failed = kWlanReasonScanFailed;
    if (!m_nm) {
        Notify(kAcmScanFail, guid, &failed);
        return;
    }
    m_nm->RequestScan(devicePath, this, [this, guid](const QDBusError& error) {
        if (!error.isValid())
            return;
        // A request that NetworkManager took with it when it left: say so before the
        // failure's notification wakes the wait, so the wait knows why.
        if (!m_nm || !m_nm->IsServiceRunning())
            CScanWaiter::Instance().SetServiceLeft(true);
        const uint32_t reason = ReasonForRefusal(error.name());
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
    if (const uint32_t code =
            AcmCodeForState(static_cast<nm::DeviceState>(newState), static_cast<nm::DeviceState>(oldState)))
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
