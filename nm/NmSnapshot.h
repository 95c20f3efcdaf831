#pragma once

#include "nm/NmEnums.h"
#include "nm/NmTypes.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <vector>

struct NmAccessPoint {
    QByteArray ssid;
    uint flags = 0;
    uint wpaFlags = 0;
    uint rsnFlags = 0;
    uint mode = 0;
    uint strength = 0;
};

struct NmWifiDevice {
    QString path;
    QString interfaceName;
    QString permHwAddress;
    QString driver;
    nm::DeviceState state = nm::DeviceState::Unknown;
    QString activeConnection; // path of the saved connection active on it, or empty
    QStringList accessPoints; // in the device's order
};

// A saved connection with its settings (never its secrets).
struct NmConnection {
    QString path;
    NmSettings settings;

    QString Id() const;
    QString Type() const;
    QByteArray Ssid() const;
    QString InterfaceName() const;
    QString Mode() const;        // "infrastructure", "adhoc", ...
    nm::KeyMgmt KeyMgmt() const; // NoSecurity when the connection has no security setting
    bool Autoconnect() const;
    // When it was last connected (seconds since 1970), 0 when never.
    qulonglong Timestamp() const;
};

// What NetworkManager holds at one moment: the Wi-Fi devices in its order, their
// access points, the saved connections in its order and which of them are active.
class CNmSnapshot {
public:
    // Reads the devices and access points from one GetManagedObjects reply; the
    // connections' settings come separately (AddConnection).
    static CNmSnapshot FromManagedObjects(const NmManagedObjects& objects);

    // The saved connections' paths, in NetworkManager's order.
    const QStringList& ConnectionPaths() const { return m_connectionPaths; }
    void AddConnection(NmConnection connection) { m_connections.push_back(std::move(connection)); }

    bool WirelessEnabled() const { return m_wirelessEnabled; }
    const std::vector<NmWifiDevice>& Devices() const { return m_devices; }
    const NmAccessPoint* AccessPoint(const QString& path) const;
    // The Wi-Fi connections a device may use: no interface name set, or its own.
    std::vector<const NmConnection*> ConnectionsUsableOn(const NmWifiDevice& device) const;

private:
    bool m_wirelessEnabled = true;
    std::vector<NmWifiDevice> m_devices;
    QHash<QString, NmAccessPoint> m_accessPoints;
    QStringList m_connectionPaths;
    std::vector<NmConnection> m_connections;
};
