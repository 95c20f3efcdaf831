#pragma once

#include <cstdint>
#include <string>

// Reason codes the NetworkManager stand-in reports, with their texts.
constexpr uint32_t kWlanReasonSuccess = 0;
constexpr uint32_t kWlanReasonRadioOff = 0x50001;
constexpr uint32_t kWlanReasonScanNotAllowed = 0x50002;
constexpr uint32_t kWlanReasonScanDenied = 0x50003;
constexpr uint32_t kWlanReasonScanFailed = 0x50004;

// The text for a reason code; codes the service does not know get a generic text.
std::string WlanReasonText(uint32_t reasonCode);
