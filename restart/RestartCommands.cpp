#include "restart/RestartCommands.h"

#include "restart/CommandLine.h"

std::vector<RestartStep> BuildRestartSteps(const std::string& ssid, const std::string& password) {
    std::vector<RestartStep> steps = {
        {"cmd /c netsh wlan disconnect", 1000, std::nullopt},
        {"cmd /c netsh interface set interface name=Wi-Fi admin=disabled", 1000, std::nullopt},
        {"cmd /c powershell Restart-NetAdapter -Name Wi-Fi", 1000, std::nullopt},
        // Run without the command interpreter, which would read % and quotes itself.
        {"netsh wlan set profileparameter name=" + QuoteArgument(ssid) + " keyMaterial=* connectionmode=auto",
         1000, std::nullopt},
        {"netsh wlan connect name=" + QuoteArgument(ssid), 1000, std::nullopt},
        {"cmd /c netsh interface set interface Wi-Fi disable", 1000, std::nullopt},
        {"cmd /c netsh interface set interface Wi-Fi enabled", 5000, std::nullopt},
    };
    // Copied straight into its place: a temporary step would leave a copy unwiped.
    steps[3].standardInput = password;
    return steps;
}
