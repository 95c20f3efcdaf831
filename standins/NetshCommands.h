#pragma once

#include "nm/NmClient.h"

#include <QString>

#include <optional>
#include <string>

// What the netsh and powershell stand-ins do, each over NetworkManager: a result
// and the one line the program prints about it (never the key).
class CNetshCommands {
public:
    CNetshCommands();

    struct Outcome {
        bool ok;
        QString message;
        // NetworkManager (or polkit) did not allow it for this user; the program
        // exits with kExitAccessDenied then.
        bool refused = false;
    };

    // Disconnects every Wi-Fi device.
    Outcome Disconnect();
    // Turns the adapter off or on through NetworkManager's Wi-Fi radio switch.
    Outcome SetAdapter(const QString& adapter, bool enable);
    // Off, then on.
    Outcome RestartAdapter(const QString& adapter);
    // Sets the key, of the kind the connection's security takes, and automatic
    // connection on the saved Wi-Fi connection for the SSID; never changes its kind of
    // security. Without one, creates a connection secured as the access points in reach
    // with that SSID are, scanning for them first when none is listed (right after the
    // radio's return the list is empty until a scan ends).
    Outcome SetProfileKey(const QByteArray& ssid, const std::string& key);
    // Waits (up to connectWaitMs) for the first Wi-Fi device to be available again,
    // then activates the saved connection for the SSID on it.
    Outcome Connect(const QByteArray& ssid, int connectWaitMs = 10000);

private:
    struct Saved {
        QString path;
        NmSettings settings;
    };
    // The saved Wi-Fi connection for the SSID (nm::FindSavedWifi), or a failure outcome
    // when the list cannot be read; an empty path when there is no such connection.
    std::optional<Saved> FindConnection(const QByteArray& ssid, Outcome& failure);
    // The device an adapter name means, or a failure outcome.
    std::optional<CNmClient::WifiDevice> FindDevice(const QString& adapter, Outcome& failure);
    Outcome UpdateKey(const QByteArray& ssid, Saved saved, const std::string& key);
    // After a failed NetworkManager call: "<doing> was not allowed ..." in the user's
    // terms when the call was refused for want of rights, "<doing> failed: <reason>"
    // otherwise. `needs` says what the user lacks for `action`, unless NetworkManager
    // does not allow the action to this user at all.
    Outcome CallFailed(const QString& doing, const QString& action, const QString& needs) const;
    // Where saving a key needs an administrator's password, asks for it before
    // NetworkManager does, waiting for the person up to kPasswordWait; a refusal
    // outcome when it was not given, none to go on.
    std::optional<Outcome> AskForKeyRights(const QString& ssid);
    Outcome CreateWithKey(const QByteArray& ssid, const std::string& key);
    // NetworkManager's objects once an access point with the SSID shows, after scans that
    // probe for it by name; or as they are when none has shown within about 15 seconds,
    // once each device's scans are through, or with the radio off. `objects` is what was
    // read before.
    NmManagedObjects LookForNetwork(const QByteArray& ssid, NmManagedObjects objects);

    CNmClient m_nm;
};
