#include "nm/NmSnapshot.h"

#include "nm/NmValue.h"

#include "base/EscapeText.h"
#include "log/Log.h"

#include <QDBusArgument>

namespace {

QVariant Setting(const NmSettings& settings, const QString& setting, const char* key) {
    return settings.value(setting).value(QLatin1String(key));
}

void Skipped(const QString& path, const char* what) {
    DebugOutput("NetworkManager GetManagedObjects on %s: %s has the wrong type; skipped\n",
                EscapeText(path.toStdString()).c_str(), what);
}

} // namespace

QString NmConnection::Id() const {
    return nm::String(Setting(settings, QStringLiteral("connection"), "id")).value_or(QString());
}
QString NmConnection::Type() const {
    return nm::String(Setting(settings, QStringLiteral("connection"), "type")).value_or(QString());
}
QByteArray NmConnection::Ssid() const {
    return nm::Bytes(Setting(settings, nm::kWirelessSetting, "ssid")).value_or(QByteArray());
}
QString NmConnection::InterfaceName() const {
    return nm::String(Setting(settings, QStringLiteral("connection"), "interface-name")).value_or(QString());
}
QString NmConnection::Mode() const {
    const QString mode = nm::String(Setting(settings, nm::kWirelessSetting, "mode")).value_or(QString());
    return mode.isEmpty() ? QStringLiteral("infrastructure") : mode;
}
nm::KeyMgmt NmConnection::KeyMgmt() const {
    return nm::ParseKeyMgmt(
        nm::String(Setting(settings, nm::kSecuritySetting, "key-mgmt")).value_or(QString()));
}
bool NmConnection::Autoconnect() const {
    return nm::Bool(Setting(settings, QStringLiteral("connection"), "autoconnect")).value_or(true);
}
qulonglong NmConnection::Timestamp() const {
    return nm::UInt64(Setting(settings, QStringLiteral("connection"), "timestamp")).value_or(0);
}

CNmSnapshot CNmSnapshot::FromManagedObjects(const NmManagedObjects& objects) {
    CNmSnapshot snapshot;
    const QVariantMap manager = objects.value(QDBusObjectPath(nm::kManagerPath)).value(nm::kManagerInterface);
    snapshot.m_wirelessEnabled = nm::Bool(manager.value(QStringLiteral("WirelessEnabled"))).value_or(true);
    const QVariant connections = objects.value(QDBusObjectPath(nm::kSettingsPath))
                                     .value(nm::kSettingsInterface)
                                     .value(QStringLiteral("Connections"));
    if (connections.isValid() && !nm::ObjectPaths(connections))
        Skipped(nm::kSettingsPath, "Connections");
    snapshot.m_connectionPaths = nm::ObjectPaths(connections).value_or(QStringList());

    // Devices in the manager's order; without a manager object, in path order. No
    // machine has more than a few: the objects beyond the client's bound are not looked at.
    const QVariant devices = manager.value(QStringLiteral("Devices"));
    if (devices.isValid() && !nm::ObjectPaths(devices))
        Skipped(nm::kManagerPath, "Devices");
    QStringList devicePaths = nm::ObjectPaths(devices).value_or(QStringList());
    if (devicePaths.isEmpty())
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            devicePaths.append(it.key().path());
    devicePaths.removeDuplicates();
    if (devicePaths.size() > nm::kMaxDevices)
        devicePaths.resize(nm::kMaxDevices);

    for (const QString& path : devicePaths) {
        const NmInterfaceMap interfaces = objects.value(QDBusObjectPath(path));
        if (!interfaces.contains(nm::kWirelessInterface) || !interfaces.contains(nm::kDeviceInterface))
            continue;
        const QVariantMap device = interfaces.value(nm::kDeviceInterface);
        const QVariantMap wireless = interfaces.value(nm::kWirelessInterface);
        const std::optional<uint> type = nm::UInt(device.value(QStringLiteral("DeviceType")));
        const std::optional<QString> name = nm::String(device.value(QStringLiteral("Interface")));
        const std::optional<uint> state = nm::UInt(device.value(QStringLiteral("State")));
        const std::optional<QStringList> accessPoints =
            nm::ObjectPaths(wireless.value(QStringLiteral("AccessPoints")));
        if (!type || !name || !state || !accessPoints) {
            Skipped(path, "a device property");
            continue;
        }
        if (*type != nm::kDeviceTypeWifi)
            continue;
        NmWifiDevice wifi;
        wifi.path = path;
        wifi.interfaceName = *name;
        wifi.driver = nm::String(device.value(QStringLiteral("Driver"))).value_or(QString());
        wifi.state = static_cast<nm::DeviceState>(*state);
        wifi.permHwAddress = nm::String(wireless.value(QStringLiteral("PermHwAddress"))).value_or(QString());
        wifi.accessPoints = *accessPoints;
        const QString active =
            nm::ObjectPath(device.value(QStringLiteral("ActiveConnection"))).value_or(QString());
        if (!active.isEmpty())
            wifi.activeConnection = nm::ObjectPath(objects.value(QDBusObjectPath(active))
                                                       .value(nm::kActiveInterface)
                                                       .value(QStringLiteral("Connection")))
                                        .value_or(QString());
        snapshot.m_devices.push_back(wifi);
    }

    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!it.value().contains(nm::kAccessPointInterface))
            continue;
        const QVariantMap ap = it.value().value(nm::kAccessPointInterface);
        const std::optional<QByteArray> ssid = nm::Bytes(ap.value(QStringLiteral("Ssid")));
        const std::optional<uint> flags = nm::UInt(ap.value(QStringLiteral("Flags")));
        const std::optional<uint> wpaFlags = nm::UInt(ap.value(QStringLiteral("WpaFlags")));
        const std::optional<uint> rsnFlags = nm::UInt(ap.value(QStringLiteral("RsnFlags")));
        const std::optional<uint> mode = nm::UInt(ap.value(QStringLiteral("Mode")));
        // Strength is a byte ("y").
        const QVariant strengthValue = ap.value(QStringLiteral("Strength"));
        const bool strengthIsByte = strengthValue.metaType() == QMetaType::fromType<uchar>();
        const uint strength = strengthIsByte ? strengthValue.value<uchar>() : 0u;
        if (!ssid || !flags || !wpaFlags || !rsnFlags || !mode || !strengthIsByte) {
            Skipped(it.key().path(), "an access point property");
            continue;
        }
        snapshot.m_accessPoints.insert(it.key().path(),
                                       NmAccessPoint{*ssid, *flags, *wpaFlags, *rsnFlags, *mode, strength});
    }
    return snapshot;
}

const NmAccessPoint* CNmSnapshot::AccessPoint(const QString& path) const {
    const auto it = m_accessPoints.constFind(path);
    return it == m_accessPoints.cend() ? nullptr : &it.value();
}

std::vector<const NmConnection*> CNmSnapshot::ConnectionsUsableOn(const NmWifiDevice& device) const {
    std::vector<const NmConnection*> usable;
    for (const NmConnection& connection : m_connections) {
        if (connection.Type() != nm::kWirelessSetting)
            continue;
        const QString bound = connection.InterfaceName();
        if (bound.isEmpty() || bound == device.interfaceName)
            usable.push_back(&connection);
    }
    return usable;
}
