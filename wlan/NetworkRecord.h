#pragma once

#include <string>
#include <vector>

// One visible network as the survey saw it: the SSID and the block of log lines
// that described it, which the confirmation dialog shows again.
struct NetworkRecord {
    std::string ssid;
    std::string details;
};

// One list per Wi-Fi interface, in interface order.
using NetworkLists = std::vector<std::vector<NetworkRecord>>;
