#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

// A connection's settings as NetworkManager's D-Bus API passes them: a{sa{sv}}.
using ConnectionSettings = QMap<QString, QVariantMap>;

// The few NetworkManager calls the network-command stand-ins make, on the system
// bus (DBUS_SYSTEM_BUS_ADDRESS where set). Each call that can fail returns false or
// none and leaves a one-line reason in LastError().
class CNetworkManager {
public:
    CNetworkManager();

    struct WifiDevice {
        QDBusObjectPath path;
        QString interfaceName;
    };
    // The Wi-Fi devices in NetworkManager's own order.
    std::optional<std::vector<WifiDevice>> WifiDevices();

    bool SetWirelessEnabled(bool enabled);
    // Succeeds too when the device had nothing to disconnect.
    bool Disconnect(const QDBusObjectPath& device);
    std::optional<unsigned> DeviceState(const QDBusObjectPath& device);

    // The first saved Wi-Fi connection for exactly these SSID bytes, else the first
    // whose id is those bytes as text; a null path when there is none; none when
    // the settings could not be read.
    std::optional<QDBusObjectPath> FindWifiConnection(const QByteArray& ssid);
    std::optional<ConnectionSettings> GetSettings(const QDBusObjectPath& connection);
    bool Update(const QDBusObjectPath& connection, const ConnectionSettings& settings);
    bool AddConnection(const ConnectionSettings& settings);
    bool ActivateConnection(const QDBusObjectPath& connection, const QDBusObjectPath& device);

    const QString& LastError() const { return m_lastError; }

    // Device states from NetworkManager's API.
    static constexpr unsigned kStateUnavailable = 20;
    static constexpr unsigned kStateDisconnected = 30;

private:
    std::optional<QVariant> GetProperty(const QString& path, const QString& interface, const QString& name);
    bool Fail(const QString& reason);

    QDBusConnection m_bus;
    QString m_lastError;
};
