#include "ChildEnvironment.h"

#include <string_view>

extern char** environ;

std::vector<std::string> ChildEnvironment(const std::string& display, const std::string& systemBusAddress) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("DISPLAY=") || text.starts_with("QT_QPA_PLATFORM=") ||
            text.starts_with("DBUS_SYSTEM_BUS_ADDRESS="))
            continue;
        environment.emplace_back(text);
    }
    environment.push_back("DISPLAY=" + display);
    environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBusAddress);
    return environment;
}
