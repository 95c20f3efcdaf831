#include "wlan/WlanNmMapping.h"

#include "wlan/WlanReasonCodes.h"

#include <QUuid>
#include <algorithm>
#include <tuple>

namespace {

// Our own namespace for interface GUIDs.
const QUuid kInterfaceGuidNamespace(QStringLiteral("{3b0f6d52-8f1e-4c57-9a2d-5e8c1f7b4a90}"));

int32_t CipherFromPairwise(uint flags) {
    if (flags & nm::kApSecPairCcmp)
        return kDot11CipherCcmp;
    if (flags & nm::kApSecPairTkip)
        return kDot11CipherTkip;
    if (flags & nm::kApSecPairWep40)
        return kDot11CipherWep40;
    if (flags & nm::kApSecPairWep104)
        return kDot11CipherWep104;
    return kDot11CipherNone;
}

struct NetworkGroup {
    QByteArray ssid;
    int32_t bssType = 0;
    WlanSecurity security;
    uint32_t accessPoints = 0;
    uint strongest = 0;

    bool SameNetwork(const QByteArray& otherSsid, int32_t otherBss, const WlanSecurity& other) const {
        return ssid == otherSsid && bssType == otherBss &&
               std::tie(security.enabled, security.authAlgorithm, security.cipherAlgorithm) ==
                   std::tie(other.enabled, other.authAlgorithm, other.cipherAlgorithm);
    }
};

std::u16string Utf16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

} // namespace

int32_t InterfaceStateFromNm(nm::DeviceState deviceState) {
    using State = nm::DeviceState;
    switch (deviceState) {
    case State::Activated:
        return kWlanInterfaceConnected;
    case State::Disconnected:
    case State::Failed:
        return kWlanInterfaceDisconnected;
    case State::Prepare:
    case State::Config:
        return kWlanInterfaceAssociating;
    case State::NeedAuth:
        return kWlanInterfaceAuthenticating;
    case State::IpConfig:
    case State::IpCheck:
    case State::Secondaries:
        return kWlanInterfaceDiscovering;
    case State::Deactivating:
        return kWlanInterfaceDisconnecting;
    case State::Unknown:
    case State::Unmanaged:
    case State::Unavailable:
        break;
    }
    return kWlanInterfaceNotReady;
}

int32_t BssTypeFromNmMode(uint mode) {
    if (mode == nm::kModeInfrastructure)
        return kDot11BssInfrastructure;
    if (mode == nm::kModeAdhoc)
        return kDot11BssIndependent;
    return kDot11BssAny;
}

WlanSecurity SecurityFromNmFlags(uint flags, uint wpaFlags, uint rsnFlags) {
    WlanSecurity security;
    const bool privacy = flags & nm::kApFlagPrivacy;
    security.enabled = privacy || wpaFlags != 0 || rsnFlags != 0;
    if (rsnFlags & nm::kApSecKeyMgmtPsk)
        security.authAlgorithm = kDot11AuthRsnaPsk;
    else if (rsnFlags & nm::kApSecKeyMgmt8021x)
        security.authAlgorithm = kDot11AuthRsna;
    else if (rsnFlags & nm::kApSecKeyMgmtSae)
        security.authAlgorithm = kDot11AuthWpa3Sae;
    else if (rsnFlags & (nm::kApSecKeyMgmtOwe | nm::kApSecKeyMgmtOweTm))
        security.authAlgorithm = kDot11AuthOwe;
    else if (wpaFlags & nm::kApSecKeyMgmtPsk)
        security.authAlgorithm = kDot11AuthWpaPsk;
    else if (wpaFlags & nm::kApSecKeyMgmt8021x)
        security.authAlgorithm = kDot11AuthWpa;
    else {
        // WEP or open.
        security.authAlgorithm = kDot11AuthOpen;
        security.cipherAlgorithm = privacy ? kDot11CipherWep : kDot11CipherNone;
        return security;
    }
    const bool fromRsn = security.authAlgorithm >= kDot11AuthRsna;
    security.cipherAlgorithm = CipherFromPairwise(fromRsn ? rsnFlags : wpaFlags);
    return security;
}

WlanGuid InterfaceGuidFor(const NmWifiDevice& device) {
    const QString name =
        device.permHwAddress.isEmpty() ? device.interfaceName : device.permHwAddress.toUpper();
    const QByteArray bytes = QUuid::createUuidV5(kInterfaceGuidNamespace, name.toUtf8()).toRfc4122();
    WlanGuid guid;
    std::copy_n(reinterpret_cast<const uint8_t*>(bytes.constData()), guid.bytes.size(), guid.bytes.begin());
    return guid;
}

std::vector<WlanAvailableNetwork> AvailableNetworksOf(const CNmSnapshot& snapshot,
                                                      const NmWifiDevice& device) {
    std::vector<NetworkGroup> groups;
    for (const QString& path : device.accessPoints) {
        const NmAccessPoint* ap = snapshot.AccessPoint(path);
        if (ap == nullptr)
            continue;
        const int32_t bssType = BssTypeFromNmMode(ap->mode);
        const WlanSecurity security = SecurityFromNmFlags(ap->flags, ap->wpaFlags, ap->rsnFlags);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const NetworkGroup& g) {
            return g.SameNetwork(ap->ssid, bssType, security);
        });
        if (group == groups.end())
            group = groups.insert(groups.end(), NetworkGroup{ap->ssid, bssType, security, 0, 0});
        ++group->accessPoints;
        group->strongest = std::max(group->strongest, std::min(ap->strength, 100u));
    }

    const std::vector<const NmConnection*> usable = snapshot.ConnectionsUsableOn(device);
    std::vector<WlanAvailableNetwork> networks;
    for (const NetworkGroup& group : groups) {
        WlanAvailableNetwork network;
        network.ssid.length = static_cast<uint32_t>(std::min<qsizetype>(group.ssid.size(), 32));
        std::copy_n(reinterpret_cast<const uint8_t*>(group.ssid.constData()), network.ssid.length,
                    network.ssid.ssid.begin());
        network.bssType = group.bssType;
        network.numberOfBssids = group.accessPoints;
        network.networkConnectable = snapshot.WirelessEnabled();
        network.notConnectableReason = snapshot.WirelessEnabled() ? kWlanReasonSuccess : kWlanReasonRadioOff;
        network.numberOfPhyTypes = 1;
        network.signalQuality = group.strongest;
        network.securityEnabled = group.security.enabled;
        network.defaultAuthAlgorithm = group.security.authAlgorithm;
        network.defaultCipherAlgorithm = group.security.cipherAlgorithm;

        if (!group.ssid.isEmpty()) {
            for (const NmConnection* connection : usable) {
                if (connection->Ssid() != group.ssid)
                    continue;
                WlanAvailableNetwork withProfile = network;
                withProfile.profileName = Utf16(connection->Id());
                withProfile.flags = kWlanAvailableNetworkHasProfile;
                if (connection->path == device.activeConnection)
                    withProfile.flags |= kWlanAvailableNetworkConnected;
                networks.push_back(withProfile);
            }
        }
        networks.push_back(network);
    }
    return networks;
}
