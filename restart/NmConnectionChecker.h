#pragma once

#include "base/LocalWait.h"
#include "nm/NmClient.h"
#include "restart/ConnectionChecker.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <optional>
#include <vector>

// IConnectionChecker over NetworkManager on the system bus, through CNmClient alone:
// device states followed through the devices' StateChanged signals, activation and the
// connectivity check as the client's calls. Bounds reached, calls left unanswered and
// replies of the wrong shape become Error entries in the log.
class CNmConnectionChecker : public QObject, public IConnectionChecker {
    Q_OBJECT
public:
    CNmConnectionChecker();
    explicit CNmConnectionChecker(const QDBusConnection& bus);

    void BeginCheck(std::chrono::milliseconds limit) override;
    void EndCheck() override;
    std::optional<WifiLink> WaitForNetwork(const std::string& ssid, const std::string& interfaceName,
                                           std::chrono::milliseconds limit) override;
    std::optional<std::string> SavedConnectionInterface(const std::string& ssid) override;
    bool Activate(const std::string& ssid, const std::string& interfaceName) override;
    nm::Connectivity CheckConnectivity() override;

private slots:
    // A device's state changed, or a device came: taken as the whole message, since
    // QtDBus does not match an object-path argument to a slot parameter here.
    void OnDeviceChanged(const QDBusMessage& change);
    void OnBusGone();

private:
    struct Reconnect {
        CNmClient::WifiDevice device;
        NmConnection connection;
    };

    // The SSID of the saved connection active on the device, if any.
    QByteArray ActiveSsid(const CNmClient::WifiDevice& device) const;
    // The saved connections with that SSID, the one used most recently first.
    std::vector<NmConnection> SavedConnectionsFor(const QByteArray& ssid) const;
    // The device to activate a saved connection on, and the connection, or nothing.
    std::optional<Reconnect> FindReconnect(const QByteArray& ssid) const;
    // True once the check's bound has passed.
    bool CheckExpired();

    CNmClient m_nm;
    std::optional<CNmClient::Bound> m_check;
    CLocalWait m_wait;
    // A change was reported since the states were last read.
    bool m_changed = false;
};
