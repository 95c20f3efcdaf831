#pragma once

#include "nm/NmEnums.h"

#include <chrono>
#include <optional>
#include <string>

// One Wi-Fi interface as the restart's result check sees it.
struct WifiLink {
    std::string interfaceName;
    nm::DeviceState deviceState = nm::DeviceState::Unknown;
    // Activated, and its active connection's SSID bytes are the chosen network's.
    bool onChosenNetwork = false;
};

// The restart's look at its result, after the seven steps: did a Wi-Fi interface
// come back on the chosen network, and does it reach the internet. SSIDs are raw bytes.
// Every wait, for NetworkManager's answers as for its signals, lets the window paint
// and takes no user input.
class IConnectionChecker {
public:
    virtual ~IConnectionChecker() = default;

    // Bounds the check as a whole, until EndCheck(): once `limit` has passed, its waits
    // end and its calls to NetworkManager fail at once, and an Error entry says so.
    virtual void BeginCheck(std::chrono::milliseconds limit) = 0;
    virtual void EndCheck() = 0;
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
    // Asks for a fresh connectivity check and returns its result; Unknown when
    // NetworkManager gave none.
    virtual nm::Connectivity CheckConnectivity() = 0;
};
