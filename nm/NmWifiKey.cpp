#include "nm/NmWifiKey.h"

#include "base/WifiKeyRules.h"
#include "nm/NmTypes.h"

#include <utility>

namespace nm {

QString Quoted(const QString& name) {
    return "\"" + name + "\"";
}

QString SsidName(const QByteArray& ssid) {
    return QString::fromUtf8(ssid);
}

WifiSecurity SecurityOf(KeyMgmt keyMgmt) {
    switch (keyMgmt) {
    case KeyMgmt::NoSecurity:
        return WifiSecurity::Open;
    case KeyMgmt::Owe:
        return WifiSecurity::Owe;
    case KeyMgmt::Wep:
        return WifiSecurity::Wep;
    case KeyMgmt::WpaPsk:
        return WifiSecurity::Psk;
    case KeyMgmt::Sae:
        return WifiSecurity::Sae;
    case KeyMgmt::Ieee8021x:
    case KeyMgmt::WpaEap:
    case KeyMgmt::WpaEapSuiteB192:
        return WifiSecurity::Enterprise;
    case KeyMgmt::Unknown:
        break;
    }
    return WifiSecurity::Unknown;
}

std::optional<QString> KeyProblem(WifiSecurity security, const QString& ssid, const std::string& key) {
    switch (security) {
    case WifiSecurity::Open:
    case WifiSecurity::Owe:
        if (key.empty())
            return std::nullopt;
        return Quoted(ssid) + " is an open network; it takes no key, so nothing was changed.";
    case WifiSecurity::Wep:
        if (const std::optional<QString> problem = WepKeyProblem(key))
            return "The key for " + Quoted(ssid) + " was not saved: " + *problem;
        return std::nullopt;
    case WifiSecurity::Psk:
    case WifiSecurity::Sae:
        if (const std::optional<QString> problem = WpaKeyProblem(key))
            return "The key for " + Quoted(ssid) + " was not saved: " + *problem;
        return std::nullopt;
    case WifiSecurity::Enterprise:
        return Quoted(ssid) + " signs in with 802.1X (enterprise) credentials; its key cannot be set here.";
    case WifiSecurity::Unknown:
        break;
    }
    return Quoted(ssid) + " uses a kind of security whose key cannot be set here.";
}

std::optional<WifiSecurity> SecurityInReach(const CNmSnapshot& snapshot, const QByteArray& ssid) {
    uint keyMgmt = 0;
    bool any = false;
    bool privacy = false;
    for (const NmWifiDevice& device : snapshot.Devices()) {
        for (const QString& path : device.accessPoints) {
            const NmAccessPoint* ap = snapshot.AccessPoint(path);
            if (ap == nullptr || ap->ssid != ssid)
                continue;
            any = true;
            keyMgmt |= ap->wpaFlags | ap->rsnFlags;
            privacy = privacy || (ap->flags & kApFlagPrivacy) != 0;
        }
    }
    if (!any)
        return std::nullopt;
    if ((keyMgmt & kApSecKeyMgmtPsk) != 0)
        return WifiSecurity::Psk;
    if ((keyMgmt & kApSecKeyMgmtSae) != 0)
        return WifiSecurity::Sae;
    if ((keyMgmt & kApSecKeyMgmt8021x) != 0)
        return WifiSecurity::Enterprise;
    if ((keyMgmt & (kApSecKeyMgmtOwe | kApSecKeyMgmtOweTm)) != 0)
        return WifiSecurity::Owe;
    return privacy ? WifiSecurity::Wep : WifiSecurity::Open;
}

WifiSecurity NewConnectionSecurity(const CNmSnapshot& snapshot, const QByteArray& ssid) {
    return SecurityInReach(snapshot, ssid).value_or(WifiSecurity::Psk);
}

std::optional<SavedWifi> FindSavedWifi(const CNmClient& client, const QByteArray& ssid) {
    const std::optional<QStringList> paths = client.ListConnections();
    if (!paths)
        return std::nullopt;
    const QString name = SsidName(ssid);
    std::optional<SavedWifi> best;
    std::pair<qulonglong, bool> bestRank{0, false};
    for (const QString& path : *paths) {
        // Another user's private connection cannot be read; it is none of ours.
        const std::optional<NmSettings> settings = client.GetSettings(path);
        if (!settings)
            continue;
        const NmConnection connection{path, *settings};
        if (connection.Type() != kWirelessSetting)
            continue;
        // Only the SSID's bytes say which network a connection joins. A connection
        // merely named like the SSID joins another network, perhaps a look-alike set
        // up to catch the key: it is never chosen.
        if (connection.Ssid() != ssid)
            continue;
        const std::pair<qulonglong, bool> rank{connection.Timestamp(), connection.Id() == name};
        if (!best || rank > bestRank) {
            best = SavedWifi{path, *settings};
            bestRank = rank;
        }
    }
    if (best)
        return best;
    return SavedWifi{};
}

std::optional<QString> KeyProblemFor(const CNmClient& client, const QByteArray& ssid,
                                     const std::string& key) {
    const std::optional<SavedWifi> saved = FindSavedWifi(client, ssid);
    if (!saved)
        return std::nullopt;
    WifiSecurity security = WifiSecurity::Unknown;
    if (saved->path.isEmpty()) {
        const std::optional<NmManagedObjects> objects = client.GetManagedObjects();
        if (!objects)
            return std::nullopt;
        security = NewConnectionSecurity(CNmSnapshot::FromManagedObjects(*objects), ssid);
    } else {
        security = SecurityOf(NmConnection{saved->path, saved->settings}.KeyMgmt());
    }
    return KeyProblem(security, SsidName(ssid), key);
}

} // namespace nm
