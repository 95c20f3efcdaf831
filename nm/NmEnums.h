#pragma once

#include <QString>

// NetworkManager's own numbers and names, defined once: the device states of
// NMDeviceState, the connectivity of NMConnectivityState, and the key-management
// values of a Wi-Fi connection's security setting.
namespace nm {

// NMDeviceState. A number NetworkManager adds later is still carried, unnamed.
enum class DeviceState : uint {
    Unknown = 0,
    Unmanaged = 10,
    Unavailable = 20,
    Disconnected = 30,
    Prepare = 40,
    Config = 50,
    NeedAuth = 60,
    IpConfig = 70,
    IpCheck = 80,
    Secondaries = 90,
    Activated = 100,
    Deactivating = 110,
    Failed = 120,
};

// NMConnectivityState.
enum class Connectivity : uint {
    Unknown = 0,
    None = 1,
    Portal = 2,
    Limited = 3,
    Full = 4,
};

// The connectivity a number stands for; Unknown for one NetworkManager does not define.
Connectivity ConnectivityFromNumber(uint number);
// "full", "limited", "portal", "none" or "unknown".
const char* ConnectivityName(Connectivity connectivity);

// The "key-mgmt" of a Wi-Fi connection's "802-11-wireless-security" setting. A
// connection without that setting is open (NoSecurity); "none" is static WEP.
enum class KeyMgmt {
    NoSecurity,
    Wep,             // "none"
    Ieee8021x,       // "ieee8021x", dynamic WEP
    WpaPsk,          // "wpa-psk"
    Sae,             // "sae"
    WpaEap,          // "wpa-eap"
    WpaEapSuiteB192, // "wpa-eap-suite-b-192"
    Owe,             // "owe"
    Unknown,         // a value this program does not know
};

// The one reader of a "key-mgmt" value; an empty value (no security setting) is NoSecurity.
KeyMgmt ParseKeyMgmt(const QString& value);
// The value to write for it; empty for NoSecurity and Unknown, which have none.
QString KeyMgmtName(KeyMgmt keyMgmt);

} // namespace nm
