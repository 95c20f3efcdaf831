#pragma once

#include "nm/NmClient.h"
#include "restart/ConnectionChecker.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <vector>

class QEventLoop;

// IConnectionChecker over NetworkManager on the system bus: device states followed
// through the devices' StateChanged signals, activation and the connectivity check
// as calls whose replies are awaited in a local event loop that takes no user input.
class CNmConnectionChecker : public QObject, public IConnectionChecker {
    Q_OBJECT
public:
    CNmConnectionChecker();
    explicit CNmConnectionChecker(const QDBusConnection& bus);

    std::optional<WifiLink> WaitForNetwork(const std::string& ssid, const std::string& interfaceName,
                                           std::chrono::milliseconds limit) override;
    std::optional<std::string> SavedConnectionInterface(const std::string& ssid) override;
    bool Activate(const std::string& ssid, const std::string& interfaceName) override;
    Connectivity CheckConnectivity() override;

    // How long a call to NetworkManager may take before it counts as failed.
    static constexpr int kCallTimeoutMs = 25000;

private slots:
    void OnDeviceStateChanged(uint newState, uint oldState, uint reason);
    // Taken as the whole message: QtDBus does not match an object-path argument to a
    // slot parameter here.
    void OnDeviceListChanged(const QDBusMessage& added);

private:
    struct Device {
        QString path;
        QString interfaceName;
        uint state = 0;
        QString activeConnection; // Connection.Active path, or empty
    };
    struct SavedConnection {
        QString path;
        QString interfaceName; // bound to this interface, or empty
        quint64 timestamp = 0; // last activation, seconds
    };

    std::vector<Device> WifiDevices() const;
    // The SSID of the saved connection behind an active connection.
    QByteArray ActiveSsid(const QString& activePath) const;
    std::vector<SavedConnection> SavedConnectionsFor(const QByteArray& ssid) const;
    // The device to activate a saved connection on, and the connection, or nothing.
    bool FindReconnect(const QByteArray& ssid, Device& device, SavedConnection& connection) const;
    // Sends the call and waits for its reply in a local loop.
    QDBusMessage CallAndWait(const QDBusMessage& call);
    // Runs a local loop until a device's state changes or `milliseconds` have passed.
    void WaitForChange(int milliseconds);

    QDBusConnection m_bus;
    CNmClient m_nm;
    QEventLoop* m_loop = nullptr;
    // A change was reported since the states were last read.
    bool m_changed = false;
};
