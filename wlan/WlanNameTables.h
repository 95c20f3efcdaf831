#pragma once

#include <cstdint>
#include <string>

// The texts the inventory shows and logs for the service's enumeration values.

// A value's text in the picker column and its text in the log.
struct NameTexts {
    std::string picker;
    std::string log;
};

// Interface state, as logged after "Interface State[i] ".
std::string InterfaceStateText(int32_t state);

NameTexts DescribeBssType(int32_t bssType);
NameTexts DescribeAuthAlgorithm(int32_t authAlgorithm);
// Log only: the picker has no cipher column.
std::string DescribeCipherAlgorithm(int32_t cipherAlgorithm);
