#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

// The netsh commands the stand-in serves, as the command-line split hands them
// over. Keywords and values such as "enabled" ignore letter case; parameters come
// as keyword=value in any order, or positionally where netsh allows it.
struct NetshDisconnect {};

struct NetshSetAdapter {
    QString adapter;
    bool enable = false;
};

// The network is named by its SSID's bytes: name= carries them as they are (any
// byte a command line can hold), ssidhex= as hexadecimal digits (for an SSID with a
// zero byte, which no command line can hold).
struct NetshSetProfileKey {
    QByteArray ssid;
    std::string key;         // wiped by the caller after use
    bool keyOnInput = false; // keyMaterial=*: the key is all of standard input
};

struct NetshConnect {
    QByteArray ssid;
};

struct NetshRefusal {
    QString reason;
};

using NetshRequest =
    std::variant<NetshRefusal, NetshDisconnect, NetshSetAdapter, NetshSetProfileKey, NetshConnect>;

// arguments excludes the program name.
NetshRequest ParseNetsh(const std::vector<std::string>& arguments);

// For keyMaterial=*, which keeps the key off the command line where any local user
// could read it: reads the key from fd, every byte up to the end exactly as sent
// (a trailing newline is part of it), into the request. A key is at most 64
// characters, so input longer than kLongestKeyInput bytes, or input that has not
// ended by the deadline, is refused rather than waited for or kept: netsh must
// neither hang nor fill its memory on what it is handed. A request that cannot get
// its key this way becomes a refusal. Other requests are left as they are.
inline constexpr size_t kLongestKeyInput = 4096;
inline constexpr std::chrono::milliseconds kKeyInputDeadline{5000};
void ReadKeyFromInput(NetshRequest& request, int fd, std::chrono::milliseconds deadline = kKeyInputDeadline);

// The texts Windows accepts for an adapter's administrative state.
std::optional<bool> ParseAdminState(const QString& value);
