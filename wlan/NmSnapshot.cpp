#include "wlan/NmSnapshot.h"

#include <QDBusArgument>

namespace {

QStringList ObjectPaths(const QVariant& value) {
    QList<QDBusObjectPath> paths;
    if (value.canConvert<QDBusArgument>())
        paths = qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
    else
        paths = value.value<QList<QDBusObjectPath>>();
    QStringList result;
    result.reserve(paths.size());
    for (const QDBusObjectPath& path : paths)
        result.append(path.path());
    return result;
}

QString ObjectPath(const QVariant& value) {
    const QString path = value.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

QVariant Setting(const NmSettings& settings, const QString& setting, const char* key) {
    return settings.value(setting).value(QLatin1String(key));
}

} // namespace

QString NmConnection::Id() const {
    return Setting(settings, QStringLiteral("connection"), "id").toString();
}
QString NmConnection::Type() const {
    return Setting(settings, QStringLiteral("connection"), "type").toString();
}
QByteArray NmConnection::Ssid() const {
    return Setting(settings, nm::kWirelessSetting, "ssid").toByteArray();
}
QString NmConnection::InterfaceName() const {
    return Setting(settings, QStringLiteral("connection"), "interface-name").toString();
}
QString NmConnection::Mode() const {
    const QString mode = Setting(settings, nm::kWirelessSetting, "mode").toString();
    return mode.isEmpty() ? QStringLiteral("infrastructure") : mode;
}
QString NmConnection::KeyMgmt() const {
    return Setting(settings, nm::kSecuritySetting, "key-mgmt").toString();
}
bool NmConnection::Autoconnect() const {
    const QVariant value = Setting(settings, QStringLiteral("connection"), "autoconnect");
    return !value.isValid() || value.toBool();
}

CNmSnapshot CNmSnapshot::FromManagedObjects(const NmManagedObjects& objects) {
    CNmSnapshot snapshot;
    const QVariantMap manager = objects.value(QDBusObjectPath(nm::kManagerPath)).value(nm::kManagerInterface);
    if (manager.contains(QStringLiteral("WirelessEnabled")))
        snapshot.m_wirelessEnabled = manager.value(QStringLiteral("WirelessEnabled")).toBool();
    snapshot.m_connectionPaths = ObjectPaths(objects.value(QDBusObjectPath(nm::kSettingsPath))
                                                 .value(nm::kSettingsInterface)
                                                 .value(QStringLiteral("Connections")));

    // Devices in the manager's order; without a manager object, in path order.
    QStringList devicePaths = ObjectPaths(manager.value(QStringLiteral("Devices")));
    if (devicePaths.isEmpty())
        for (auto it = objects.cbegin(); it != objects.cend(); ++it)
            devicePaths.append(it.key().path());

    for (const QString& path : devicePaths) {
        const NmInterfaceMap interfaces = objects.value(QDBusObjectPath(path));
        const QVariantMap device = interfaces.value(nm::kDeviceInterface);
        if (!interfaces.contains(nm::kWirelessInterface) ||
            device.value(QStringLiteral("DeviceType")).toUInt() != nm::kDeviceTypeWifi)
            continue;
        const QVariantMap wireless = interfaces.value(nm::kWirelessInterface);
        NmWifiDevice wifi;
        wifi.path = path;
        wifi.interfaceName = device.value(QStringLiteral("Interface")).toString();
        wifi.driver = device.value(QStringLiteral("Driver")).toString();
        wifi.state = device.value(QStringLiteral("State")).toUInt();
        wifi.permHwAddress = wireless.value(QStringLiteral("PermHwAddress")).toString();
        wifi.accessPoints = ObjectPaths(wireless.value(QStringLiteral("AccessPoints")));
        const QString active = ObjectPath(device.value(QStringLiteral("ActiveConnection")));
        if (!active.isEmpty())
            wifi.activeConnection = ObjectPath(objects.value(QDBusObjectPath(active))
                                                   .value(nm::kActiveInterface)
                                                   .value(QStringLiteral("Connection")));
        snapshot.m_devices.push_back(wifi);
    }

    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (!it.value().contains(nm::kAccessPointInterface))
            continue;
        const QVariantMap ap = it.value().value(nm::kAccessPointInterface);
        NmAccessPoint point;
        point.ssid = ap.value(QStringLiteral("Ssid")).toByteArray();
        point.flags = ap.value(QStringLiteral("Flags")).toUInt();
        point.wpaFlags = ap.value(QStringLiteral("WpaFlags")).toUInt();
        point.rsnFlags = ap.value(QStringLiteral("RsnFlags")).toUInt();
        point.mode = ap.value(QStringLiteral("Mode")).toUInt();
        point.strength = ap.value(QStringLiteral("Strength")).toUInt();
        snapshot.m_accessPoints.insert(it.key().path(), point);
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
