#include "base/WifiKeyRules.h"

#include <algorithm>

namespace {

bool AllHex(const std::string& key) {
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool AllPrintableAscii(const std::string& key) {
    return std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

} // namespace

std::optional<QString> WpaKeyProblem(const std::string& key) {
    if (key.size() == 64 && AllHex(key))
        return std::nullopt;
    if (key.size() >= 8 && key.size() <= 63)
        return std::nullopt;
    if (key.size() == 64)
        return QStringLiteral("A 64-character WPA key must be all hexadecimal digits (0-9, a-f).");
    return QStringLiteral("A WPA key must be 8 to 63 characters long, or 64 hexadecimal digits.");
}

std::optional<QString> WepKeyProblem(const std::string& key) {
    if ((key.size() == 10 || key.size() == 26) && AllHex(key))
        return std::nullopt;
    if ((key.size() == 5 || key.size() == 13) && AllPrintableAscii(key))
        return std::nullopt;
    return QStringLiteral("A WEP key must be 5 or 13 ASCII characters, or 10 or 26 hexadecimal digits.");
}
