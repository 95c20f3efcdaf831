#include "wlan/WlanNameTables.h"

#include <cstdio>

namespace {

std::string Hex(int32_t value) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%x", static_cast<uint32_t>(value));
    return text;
}

NameTexts Named(const char* name, int32_t value) {
    return {name, std::string(name) + " (" + std::to_string(value) + ")"};
}

} // namespace

std::string InterfaceStateText(int32_t state) {
    switch (state) {
    case 0:
        return "Not ready";
    case 1:
        return "Connected";
    case 2:
        return "First node in a ad hoc network";
    case 3:
        return "Disconnecting";
    case 4:
        return "Not connected";
    case 5:
        return "Attempting to associate with a network";
    case 6:
        return "Auto configuration is discovering settings for the network\n";
    case 7:
        return "In process of authenticating";
    default:
        return "Unknown state " + std::to_string(state);
    }
}

NameTexts DescribeBssType(int32_t bssType) {
    switch (bssType) {
    case 1:
        return Named("Infrastructure", bssType);
    case 2:
        return Named("Independent", bssType);
    default:
        return Named("Other", bssType);
    }
}

NameTexts DescribeAuthAlgorithm(int32_t authAlgorithm) {
    switch (authAlgorithm) {
    case 1:
        return Named("802.11 Open", authAlgorithm);
    case 2:
        return Named("802.11 Shared", authAlgorithm);
    case 3:
        return Named("WPA", authAlgorithm);
    case 4:
        return Named("WPA-PSK", authAlgorithm);
    case 5:
        return Named("WPA-None", authAlgorithm);
    case 6:
        return Named("RSNA", authAlgorithm);
    case 7:
        // This one has always been written without the blank before the parenthesis.
        return {"RSNA with PSK", "RSNA with PSK(" + std::to_string(authAlgorithm) + ")"};
    default:
        return Named("Other", authAlgorithm);
    }
}

std::string DescribeCipherAlgorithm(int32_t cipherAlgorithm) {
    const char* name = "Other";
    switch (cipherAlgorithm) {
    case 0:
        name = "None";
        break;
    case 1:
        name = "WEP-40";
        break;
    case 2:
        name = "TKIP";
        break;
    case 4:
        name = "CCMP";
        break;
    case 5:
        name = "WEP-104";
        break;
    case 0x101:
        name = "WEP";
        break;
    default:
        break;
    }
    return std::string(name) + " (0x" + Hex(cipherAlgorithm) + ")";
}
