#include "restart/NmConnectionChecker.h"

#include "nm/NmTypes.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {

constexpr uint kStateActivated = 100;

// NMConnectivityState.
Connectivity ConnectivityFromNm(uint state) {
    switch (state) {
    case 1:
        return Connectivity::None;
    case 2:
        return Connectivity::Portal;
    case 3:
        return Connectivity::Limited;
    case 4:
        return Connectivity::Full;
    default:
        return Connectivity::Unknown;
    }
}

QList<QDBusObjectPath> PathList(const QVariant& value) {
    return value.canConvert<QDBusArgument>()
               ? qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>())
               : value.value<QList<QDBusObjectPath>>();
}

QString PathOrEmpty(const QVariant& value) {
    const QString path = value.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

const char* ConnectivityName(Connectivity connectivity) {
    switch (connectivity) {
    case Connectivity::Full:
        return "full";
    case Connectivity::Limited:
        return "limited";
    case Connectivity::Portal:
        return "portal";
    case Connectivity::None:
        return "none";
    case Connectivity::Unknown:
        break;
    }
    return "unknown";
}

CNmConnectionChecker::CNmConnectionChecker() : CNmConnectionChecker(QDBusConnection::systemBus()) {}

CNmConnectionChecker::CNmConnectionChecker(const QDBusConnection& bus) : m_bus(bus), m_nm(bus) {
    RegisterNmDBusTypes();
}

std::vector<CNmConnectionChecker::Device> CNmConnectionChecker::WifiDevices() const {
    std::vector<Device> devices;
    const std::optional<QVariantMap> manager = m_nm.GetAll(nm::kManagerPath, nm::kManagerInterface);
    if (!manager)
        return devices;
    for (const QDBusObjectPath& path : PathList(manager->value(QStringLiteral("Devices")))) {
        const std::optional<QVariantMap> device = m_nm.GetAll(path.path(), nm::kDeviceInterface);
        if (!device || device->value(QStringLiteral("DeviceType")).toUInt() != nm::kDeviceTypeWifi)
            continue;
        devices.push_back({path.path(), device->value(QStringLiteral("Interface")).toString(),
                           device->value(QStringLiteral("State")).toUInt(),
                           PathOrEmpty(device->value(QStringLiteral("ActiveConnection")))});
    }
    return devices;
}

QByteArray CNmConnectionChecker::ActiveSsid(const QString& activePath) const {
    if (activePath.isEmpty())
        return {};
    const std::optional<QVariantMap> active = m_nm.GetAll(activePath, nm::kActiveInterface);
    if (!active)
        return {};
    const QString connection = PathOrEmpty(active->value(QStringLiteral("Connection")));
    if (connection.isEmpty())
        return {};
    const std::optional<NmSettings> settings = m_nm.GetSettings(connection);
    if (!settings)
        return {};
    return settings->value(nm::kWirelessSetting).value(QStringLiteral("ssid")).toByteArray();
}

void CNmConnectionChecker::OnDeviceStateChanged(uint newState, uint oldState, uint reason) {
    (void)newState;
    (void)oldState;
    (void)reason;
    m_changed = true;
    if (m_loop != nullptr)
        m_loop->quit();
}

void CNmConnectionChecker::OnDeviceListChanged(const QDBusMessage& added) {
    (void)added;
    OnDeviceStateChanged(0, 0, 0);
}

void CNmConnectionChecker::WaitForChange(int milliseconds) {
    if (m_changed)
        return; // reported while the states were being read
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(milliseconds);
    m_loop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_loop = nullptr;
}

std::optional<WifiLink> CNmConnectionChecker::WaitForNetwork(const std::string& ssid,
                                                             const std::string& interfaceName,
                                                             std::chrono::milliseconds limit) {
    const QByteArray wanted = Bytes(ssid);
    const QString only = QString::fromStdString(interfaceName);
    QElapsedTimer clock;
    clock.start();
    QStringList watched;
    // Devices coming and going (the radio's return may bring them back) count as changes too.
    m_bus.connect(nm::kService, nm::kManagerPath, nm::kManagerInterface, QStringLiteral("DeviceAdded"), this,
                  SLOT(OnDeviceListChanged(QDBusMessage)));
    std::optional<WifiLink> report;
    for (;;) {
        m_changed = false;
        report.reset();
        bool subscribed = false;
        for (const Device& device : WifiDevices()) {
            if (!only.isEmpty() && device.interfaceName != only)
                continue;
            if (!watched.contains(device.path)) {
                if (!m_bus.connect(nm::kService, device.path, nm::kDeviceInterface,
                                   QStringLiteral("StateChanged"), this,
                                   SLOT(OnDeviceStateChanged(uint, uint, uint))))
                    qWarning("Listening to %s StateChanged failed: %s", qPrintable(device.path),
                             qPrintable(m_bus.lastError().message()));
                watched << device.path;
                subscribed = true;
            }
            const bool onNetwork = device.state == kStateActivated && !wanted.isEmpty() &&
                                   ActiveSsid(device.activeConnection) == wanted;
            if (onNetwork || !report)
                report = WifiLink{device.interfaceName.toStdString(), device.state, onNetwork};
            if (onNetwork)
                break;
        }
        const qint64 left = limit.count() - clock.elapsed();
        if ((report && report->onChosenNetwork) || left <= 0)
            break;
        // A device first watched just now may have changed before its signal was
        // subscribed: read the states once more before waiting for a signal.
        if (!subscribed)
            WaitForChange(static_cast<int>(left));
    }
    m_bus.disconnect(nm::kService, nm::kManagerPath, nm::kManagerInterface, QStringLiteral("DeviceAdded"),
                     this, SLOT(OnDeviceListChanged(QDBusMessage)));
    for (const QString& path : watched)
        m_bus.disconnect(nm::kService, path, nm::kDeviceInterface, QStringLiteral("StateChanged"), this,
                         SLOT(OnDeviceStateChanged(uint, uint, uint)));
    return report;
}

std::vector<CNmConnectionChecker::SavedConnection>
CNmConnectionChecker::SavedConnectionsFor(const QByteArray& ssid) const {
    std::vector<SavedConnection> found;
    const std::optional<QStringList> paths = m_nm.ListConnections();
    if (!paths || ssid.isEmpty())
        return found;
    for (const QString& path : *paths) {
        const std::optional<NmSettings> connection = m_nm.GetSettings(path);
        if (!connection ||
            connection->value(nm::kWirelessSetting).value(QStringLiteral("ssid")).toByteArray() != ssid)
            continue;
        const QVariantMap general = connection->value(QStringLiteral("connection"));
        found.push_back({path, general.value(QStringLiteral("interface-name")).toString(),
                         general.value(QStringLiteral("timestamp")).toULongLong()});
    }
    // The one used most recently first, as NetworkManager itself would choose.
    std::stable_sort(found.begin(), found.end(), [](const SavedConnection& a, const SavedConnection& b) {
        return a.timestamp > b.timestamp;
    });
    return found;
}

bool CNmConnectionChecker::FindReconnect(const QByteArray& ssid, Device& device,
                                         SavedConnection& connection) const {
    const std::vector<Device> devices = WifiDevices();
    for (const SavedConnection& saved : SavedConnectionsFor(ssid)) {
        for (const Device& candidate : devices) {
            if (!saved.interfaceName.isEmpty() && saved.interfaceName != candidate.interfaceName)
                continue;
            device = candidate;
            connection = saved;
            return true;
        }
    }
    return false;
}

std::optional<std::string> CNmConnectionChecker::SavedConnectionInterface(const std::string& ssid) {
    Device device;
    SavedConnection connection;
    if (!FindReconnect(Bytes(ssid), device, connection))
        return std::nullopt;
    return device.interfaceName.toStdString();
}

QDBusMessage CNmConnectionChecker::CallAndWait(const QDBusMessage& call) {
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, kCallTimeoutMs));
    if (!watcher.isFinished()) {
        QEventLoop loop;
        connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return watcher.reply();
}

bool CNmConnectionChecker::Activate(const std::string& ssid, const std::string& interfaceName) {
    Device device;
    SavedConnection connection;
    if (!FindReconnect(Bytes(ssid), device, connection) ||
        device.interfaceName != QString::fromStdString(interfaceName))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(nm::kService, nm::kManagerPath, nm::kManagerInterface,
                                                       QStringLiteral("ActivateConnection"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(connection.path)),
                       QVariant::fromValue(QDBusObjectPath(device.path)),
                       QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    const QDBusMessage reply = CallAndWait(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The log keeps its fixed lines; the reason goes to standard error.
        qWarning("ActivateConnection %s on %s failed: %s", qPrintable(connection.path),
                 qPrintable(device.path), qPrintable(reply.errorName()));
        return false;
    }
    return true;
}

Connectivity CNmConnectionChecker::CheckConnectivity() {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        nm::kService, nm::kManagerPath, nm::kManagerInterface, QStringLiteral("CheckConnectivity"));
    const QDBusMessage reply = CallAndWait(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning("CheckConnectivity failed: %s", qPrintable(reply.errorName()));
        return Connectivity::Unknown;
    }
    return ConnectivityFromNm(reply.arguments().constFirst().toUInt());
}
