#pragma once

#include <QString>

#include <optional>
#include <string>

// NetworkManager's own rules for the keys it stores, checked before anything is sent
// so a refusal can be told in the user's terms ("802-11-wireless-security.psk:
// property is invalid" is all the daemon says). Lengths count bytes, as the daemon does.

// WPA-PSK and SAE: 8 to 63 bytes, or exactly 64 hexadecimal digits. None when valid,
// otherwise a one-line reason.
std::optional<QString> WpaKeyProblem(const std::string& key);

// WEP as a key (wep-key-type 1): 5 or 13 printable ASCII characters, or 10 or 26
// hexadecimal digits. None when valid, otherwise a one-line reason.
std::optional<QString> WepKeyProblem(const std::string& key);
