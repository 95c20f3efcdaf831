#pragma once

#include "platform/netshell/NetworkManager.h"

#include <QString>

#include <string>

// What the netsh and powershell stand-ins do, each over NetworkManager: a result
// and the one line the program prints about it (never the key).
class CNetshCommands {
public:
    struct Outcome {
        bool ok;
        QString message;
    };

    // Disconnects every Wi-Fi device.
    Outcome Disconnect();
    // Turns the adapter off or on through NetworkManager's Wi-Fi radio switch.
    Outcome SetAdapter(const QString& adapter, bool enable);
    // Off, then on.
    Outcome RestartAdapter(const QString& adapter);
    // Sets the key and automatic connection on the saved Wi-Fi connection for the
    // SSID (bytes), or creates a WPA-PSK connection for that SSID with the key.
    Outcome SetProfileKey(const QByteArray& ssid, const std::string& key);
    // Waits (up to connectWaitMs) for the first Wi-Fi device to be available again,
    // then activates the connection for the SSID (bytes) on it.
    Outcome Connect(const QByteArray& ssid, int connectWaitMs = 10000);

private:
    // The device an adapter name means, or a failure outcome.
    std::optional<CNetworkManager::WifiDevice> FindDevice(const QString& adapter, Outcome& failure);

    CNetworkManager m_manager;
};
