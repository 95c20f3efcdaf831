#include "wlan/WlanReasonCodes.h"

std::string WlanReasonText(uint32_t reasonCode) {
    switch (reasonCode) {
    case kWlanReasonSuccess:
        return "The operation succeeded.";
    case kWlanReasonRadioOff:
        return "The Wi-Fi radio is switched off.";
    case kWlanReasonScanNotAllowed:
        return "The wireless service does not allow a scan now (a scan may already be running).";
    case kWlanReasonScanDenied:
        return "The wireless service denied the scan request.";
    case kWlanReasonScanFailed:
        return "The scan request failed.";
    default:
        return "Unknown reason code " + std::to_string(reasonCode) + ".";
    }
}
