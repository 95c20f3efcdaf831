#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// What the main window checks before a restart runs: an SSID that no network can
// have, or a key the chosen network's security cannot take, would run every
// command for nothing (a 200-character key ran, failed to be saved, and the final
// box still said "connected"). A refusal is a short message in the window's own
// words; the caller runs nothing and leaves what was typed in place.

// The kinds of security a picker row can show, from its "Security" and
// "Auth Algorithm" columns.
enum class NetworkSecurity {
    Unknown,    // a network not listed, or rows that disagree: the key is not judged
    Open,       // takes no key
    Wep,        // WEP keys
    Psk,        // WPA and WPA2 personal: a passphrase or 64 hexadecimal digits
    Enterprise, // 802.1X: no key can be set here
};

NetworkSecurity SecurityOfRow(const QString& securityEnabled, const QString& authAlgorithm);

// The reason a restart for this SSID and key must not run; none when it may.
std::optional<QString> RestartInputProblem(const QByteArray& ssid, const std::string& key,
                                           NetworkSecurity security);

// The most bytes an SSID has (IEEE 802.11).
inline constexpr int kMaxSsidBytes = 32;
