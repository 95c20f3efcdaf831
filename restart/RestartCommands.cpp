#include "restart/RestartCommands.h"

#include "restart/CommandLine.h"

std::vector<RestartStep> BuildRestartSteps(const std::string& ssid, const std::string& password) {
    return {
        {"cmd /c netsh wlan disconnect", 1000},
        {"cmd /c netsh interface set interface name=Wi-Fi admin=disabled", 1000},
        {"cmd /c powershell Restart-NetAdapter -Name Wi-Fi", 1000},
        // Run without the command interpreter, which would read % and quotes itself.
        {"netsh wlan set profileparameter name=" + QuoteArgument(ssid) +
             " keyMaterial=" + QuoteArgument(password) + " connectionmode=auto",
         1000},
        {"netsh wlan connect name=" + QuoteArgument(ssid), 1000},
        {"cmd /c netsh interface set interface Wi-Fi disable", 1000},
        {"cmd /c netsh interface set interface Wi-Fi enabled", 5000},
    };
}
