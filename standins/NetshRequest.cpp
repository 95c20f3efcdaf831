#include "standins/NetshRequest.h"

#include "base/Wipe.h"

#include <QMap>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace {

bool Is(const std::string& argument, const char* keyword) {
    return QString::fromUtf8(argument).compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// D-Bus carries text as UTF-8 only; anything else would arrive changed.
bool IsUtf8(const std::string& text) {
    return QString::fromUtf8(text).toUtf8() == QByteArray::fromStdString(text);
}

struct Parameters {
    Parameters() = default;
    Parameters(const Parameters&) = delete;
    Parameters& operator=(const Parameters&) = delete;
    // A value may be the key.
    ~Parameters() {
        for (std::string& value : named)
            explicit_bzero(value.data(), value.size());
    }

    QMap<QString, std::string> named; // keyword in lower case -> value
    std::vector<std::string> positional;
    QString duplicate;
};

void SplitParameters(const std::vector<std::string>& arguments, size_t first, Parameters& parameters) {
    for (size_t i = first; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            parameters.positional.push_back(argument);
            continue;
        }
        const QString keyword = QString::fromUtf8(argument.substr(0, equals)).toLower();
        if (parameters.named.contains(keyword))
            parameters.duplicate = keyword;
        parameters.named.insert(keyword, argument.substr(equals + 1));
    }
}

NetshRequest Refuse(const QString& reason) {
    return NetshRefusal{reason};
}

NetshRequest ParseSetInterface(const std::vector<std::string>& arguments) {
    Parameters parameters;
    SplitParameters(arguments, 3, parameters);
    if (!parameters.duplicate.isEmpty())
        return Refuse("the parameter " + parameters.duplicate + " is given twice");
    // "set interface NAME STATE", or with keywords; a positional value fills what
    // the keywords left open, in the order name, admin.
    std::optional<std::string> name;
    std::optional<std::string> admin;
    for (auto it = parameters.named.cbegin(); it != parameters.named.cend(); ++it) {
        if (it.key() == "name")
            name = it.value();
        else if (it.key() == "admin")
            admin = it.value();
        else
            return Refuse("the parameter " + it.key() + " is not supported");
    }
    for (const std::string& value : parameters.positional) {
        if (!name)
            name = value;
        else if (!admin)
            admin = value;
        else
            return Refuse("too many parameters");
    }
    if (!name || name->empty())
        return Refuse("no interface name given");
    if (!admin)
        return Refuse("no admin state given");
    const std::optional<bool> enable = ParseAdminState(QString::fromUtf8(*admin));
    if (!enable)
        return Refuse("the admin state " + QString::fromUtf8(*admin) + " is not enabled or disabled");
    return NetshSetAdapter{QString::fromUtf8(*name), *enable};
}

NetshRequest ParseWlanNamed(const std::vector<std::string>& arguments, size_t first, bool withKey) {
    Parameters parameters;
    SplitParameters(arguments, first, parameters);
    if (!parameters.duplicate.isEmpty())
        return Refuse("the parameter " + parameters.duplicate + " is given twice");
    if (!parameters.positional.empty())
        return Refuse("unexpected parameter " + QString::fromUtf8(parameters.positional.front()));
    for (auto it = parameters.named.cbegin(); it != parameters.named.cend(); ++it) {
        const bool known = it.key() == "name" || it.key() == "ssidhex" ||
                           (withKey && (it.key() == "keymaterial" || it.key() == "connectionmode"));
        if (!known)
            return Refuse("the parameter " + it.key() + " is not supported");
    }
    if (parameters.named.contains("name") == parameters.named.contains("ssidhex"))
        return Refuse("give the profile as name= or as ssidhex=, once");
    // An SSID is bytes, not necessarily text: they are taken as they come.
    QByteArray ssid;
    if (parameters.named.contains("name")) {
        ssid = QByteArray::fromStdString(parameters.named.value("name"));
    } else {
        const QByteArray hex = QByteArray::fromStdString(parameters.named.value("ssidhex"));
        const bool digits =
            std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(uchar(c)); });
        if (hex.isEmpty() || hex.size() % 2 != 0 || !digits)
            return Refuse("ssidhex= takes an even number of hexadecimal digits");
        ssid = QByteArray::fromHex(hex);
    }
    if (!withKey)
        return NetshConnect{ssid};

    if (!parameters.named.contains("keymaterial"))
        return Refuse("no keyMaterial given");
    if (parameters.named.contains("connectionmode") &&
        QString::fromUtf8(parameters.named.value("connectionmode")).compare("auto", Qt::CaseInsensitive) != 0)
        return Refuse("only connectionmode=auto is supported");
    std::string key = parameters.named.value("keymaterial");
    if (key == "*")
        return NetshSetProfileKey{ssid, std::string(), true};
    if (!IsUtf8(key))
        return Refuse("the key is not UTF-8 text");
    return NetshSetProfileKey{ssid, std::move(key)};
}

} // namespace

std::optional<bool> ParseAdminState(const QString& value) {
    for (const char* on : {"enabled", "enable"})
        if (value.compare(QLatin1String(on), Qt::CaseInsensitive) == 0)
            return true;
    for (const char* off : {"disabled", "disable"})
        if (value.compare(QLatin1String(off), Qt::CaseInsensitive) == 0)
            return false;
    return std::nullopt;
}

void ReadKeyFromInput(NetshRequest& request, int fd, std::chrono::milliseconds deadline) {
    auto* set = std::get_if<NetshSetProfileKey>(&request);
    if (!set || !set->keyOnInput)
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + deadline;
    // One byte more than is taken, to tell a key of the longest length from a longer one.
    char buffer[kLongestKeyInput + 1];
    size_t length = 0;
    // poll skips a negative descriptor and would only wait out the deadline.
    const char* problem = fd < 0 ? "the key could not be read from standard input" : nullptr;
    while (!problem) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled < 0 || (ready.revents & POLLNVAL) != 0) {
            problem = "the key could not be read from standard input";
            break;
        }
        if (polled == 0) {
            problem = "the key on standard input did not end in time";
            break;
        }
        const ssize_t count = read(fd, buffer + length, sizeof buffer - length);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count < 0)
            problem = "the key could not be read from standard input";
        else if (count == 0)
            break;
        else if ((length += static_cast<size_t>(count)) > kLongestKeyInput)
            problem = "the key on standard input is too long";
    }
    if (!problem) {
        set->key.assign(buffer, length);
        if (!IsUtf8(set->key))
            problem = "the key is not UTF-8 text";
    }
    explicit_bzero(buffer, sizeof buffer);
    if (problem) {
        WipeString(set->key);
        request = Refuse(problem);
    }
}

NetshRequest ParseNetsh(const std::vector<std::string>& arguments) {
    const auto at = [&](size_t i, const char* keyword) {
        return arguments.size() > i && Is(arguments[i], keyword);
    };
    if (at(0, "wlan") && at(1, "disconnect")) {
        if (arguments.size() > 2)
            return Refuse("wlan disconnect takes no parameters here");
        return NetshDisconnect{};
    }
    if (at(0, "interface") && at(1, "set") && at(2, "interface"))
        return ParseSetInterface(arguments);
    if (at(0, "wlan") && at(1, "set") && at(2, "profileparameter"))
        return ParseWlanNamed(arguments, 3, true);
    if (at(0, "wlan") && at(1, "connect"))
        return ParseWlanNamed(arguments, 2, false);
    return Refuse("unknown command; supported: wlan disconnect, wlan set profileparameter, wlan connect, "
                  "interface set interface");
}
