#include "restart/RestartCommands.h"

#include "process/CommandLine.h"

namespace {

// How netsh is told which network: name= with the SSID's bytes, quoted so they
// arrive whole and unchanged. A command line cannot hold a zero byte, so an SSID
// with one goes as ssidhex= and its bytes in hexadecimal instead of being cut at it.
std::string NetworkParameter(const std::string& ssid) {
    if (ssid.find('\0') == std::string::npos)
        return "name=" + QuoteArgument(ssid);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string parameter = "ssidhex=";
    for (const char c : ssid) {
        parameter += kHex[static_cast<unsigned char>(c) >> 4];
        parameter += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return parameter;
}

} // namespace

std::vector<RestartStep> BuildRestartSteps(const std::string& ssid, const std::string& password) {
    std::vector<RestartStep> steps = {
        {"cmd /c netsh wlan disconnect", 1000, std::nullopt},
        {"cmd /c netsh interface set interface name=Wi-Fi admin=disabled", 1000, std::nullopt},
        {"cmd /c powershell Restart-NetAdapter -Name Wi-Fi", 1000, std::nullopt},
        // Run without the command interpreter, which would read % and quotes itself.
        {"netsh wlan set profileparameter " + NetworkParameter(ssid) + " keyMaterial=* connectionmode=auto",
         1000, std::nullopt},
        {"netsh wlan connect " + NetworkParameter(ssid), 1000, std::nullopt},
        {"cmd /c netsh interface set interface Wi-Fi disable", 1000, std::nullopt},
        {"cmd /c netsh interface set interface Wi-Fi enabled", 5000, std::nullopt},
    };
    // Copied straight into its place: a temporary step would leave a copy unwiped.
    steps[3].standardInput = password;
    return steps;
}
