#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// What NetworkManager found out about the internet behind a connection.
enum class Connectivity { Unknown, None, Portal, Limited, Full };

// One Wi-Fi interface as the restart's result check sees it.
struct WifiLink {
    std::string interfaceName;
    // NetworkManager's device state; 100 is activated.
    uint32_t deviceState = 0;
    // Activated, and its active connection's SSID bytes are the chosen network's.
    bool onChosenNetwork = false;
};

// The restart's look at its result, after the seven steps: did a Wi-Fi interface
// come back on the chosen network, and does it reach the internet. SSIDs are raw bytes.
// Every wait runs a local event loop that takes no user input, so the window paints.
class IConnectionChecker {
public:
    virtual ~IConnectionChecker() = default;

    // Waits up to `limit` until a Wi-Fi interface (only `interfaceName`, when it is not
    // empty) is on `ssid`, following the devices' state changes as they are reported.
    // Returns that interface; else the one to report, with its state: `interfaceName`,
    // or the first Wi-Fi interface. Nothing when there is no Wi-Fi interface at all.
    virtual std::optional<WifiLink> WaitForNetwork(const std::string& ssid, const std::string& interfaceName,
                                                   std::chrono::milliseconds limit) = 0;
    // The interface a saved connection for `ssid` can be activated on, or nothing when
    // no saved connection has that SSID.
    virtual std::optional<std::string> SavedConnectionInterface(const std::string& ssid) = 0;
    // Activates that saved connection on the interface; false when it was refused.
    virtual bool Activate(const std::string& ssid, const std::string& interfaceName) = 0;
    // Asks for a fresh connectivity check and returns its result.
    virtual Connectivity CheckConnectivity() = 0;
};

// "full", "limited", "portal", "none" or "unknown".
const char* ConnectivityName(Connectivity connectivity);
