#include "nm/NmEnums.h"

#include <array>
#include <utility>

namespace nm {

namespace {

constexpr std::array<std::pair<KeyMgmt, const char*>, 7> kKeyMgmtNames{{
    {KeyMgmt::Wep, "none"},
    {KeyMgmt::Ieee8021x, "ieee8021x"},
    {KeyMgmt::WpaPsk, "wpa-psk"},
    {KeyMgmt::Sae, "sae"},
    {KeyMgmt::WpaEap, "wpa-eap"},
    {KeyMgmt::WpaEapSuiteB192, "wpa-eap-suite-b-192"},
    {KeyMgmt::Owe, "owe"},
}};

} // namespace

Connectivity ConnectivityFromNumber(uint number) {
    switch (static_cast<Connectivity>(number)) {
    case Connectivity::None:
    case Connectivity::Portal:
    case Connectivity::Limited:
    case Connectivity::Full:
        return static_cast<Connectivity>(number);
    case Connectivity::Unknown:
        break;
    }
    return Connectivity::Unknown;
}

const char* ConnectivityName(Connectivity connectivity) {
    switch (connectivity) {
    case Connectivity::Full:
        return "full";
    case Connectivity::Limited:
        return "limited";
    case Connectivity::Portal:
        return "portal";
    case Connectivity::None:
        return "none";
    case Connectivity::Unknown:
        break;
    }
    return "unknown";
}

KeyMgmt ParseKeyMgmt(const QString& value) {
    if (value.isEmpty())
        return KeyMgmt::NoSecurity;
    for (const auto& [keyMgmt, name] : kKeyMgmtNames)
        if (value == QLatin1String(name))
            return keyMgmt;
    return KeyMgmt::Unknown;
}

QString KeyMgmtName(KeyMgmt keyMgmt) {
    for (const auto& [known, name] : kKeyMgmtNames)
        if (known == keyMgmt)
            return QLatin1String(name);
    return {};
}

} // namespace nm
