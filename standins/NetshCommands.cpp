#include "standins/NetshCommands.h"

#include "nm/NmAuthorization.h"
#include "nm/NmPermissions.h"
#include "nm/NmSnapshot.h"
#include "nm/NmValue.h"
#include "nm/NmWifiKey.h"
#include "standins/AdapterName.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace {

const QString kWireless = nm::kWirelessSetting;
const QString kSecurity = nm::kSecuritySetting;
const QString kDot1x = QStringLiteral("802-1x");
const QString kNotActive = QStringLiteral("org.freedesktop.NetworkManager.Device.NotActive");

using Security = nm::WifiSecurity;
using nm::KeyProblem;
using nm::NewConnectionSecurity;
using nm::Quoted;
using nm::SecurityOf;
using nm::SsidName;

CNetshCommands::Outcome Failed(const QString& message) {
    return {false, message};
}

// Puts the key where the connection's kind of security keeps it, stored by
// NetworkManager itself (flags 0): a key left to a desktop keyring would otherwise
// ignore the one given here. Everything else in the setting stays.
void SetKey(NmSettings& settings, Security security, const std::string& key) {
    QVariantMap general = settings.value("connection");
    general.insert("autoconnect", true);
    settings.insert("connection", general);
    if (security == Security::Open)
        return;
    QVariantMap wirelessSecurity = settings.value(kSecurity);
    if (security == Security::Wep) {
        wirelessSecurity.insert("wep-key0", QString::fromStdString(key));
        wirelessSecurity.insert("wep-key-type", QVariant::fromValue(1u));
        wirelessSecurity.insert("wep-key-flags", QVariant::fromValue(0u));
    } else if (security == Security::Psk || security == Security::Sae) {
        wirelessSecurity.insert("psk", QString::fromStdString(key));
        wirelessSecurity.insert("psk-flags", QVariant::fromValue(0u));
    }
    settings.insert(kSecurity, wirelessSecurity);
}

// Whether an access point in reach of some Wi-Fi device broadcasts the SSID.
bool InReach(const CNmSnapshot& snapshot, const QByteArray& ssid) {
    return nm::SecurityInReach(snapshot, ssid).has_value();
}

// A device's LastScan (when its last scan ended), none when it cannot be read.
std::optional<qlonglong> LastScan(const NmManagedObjects& objects, const QString& devicePath) {
    const QVariant value = objects.value(QDBusObjectPath(devicePath))
                               .value(nm::kWirelessInterface)
                               .value(QStringLiteral("LastScan"));
    if (value.metaType() != QMetaType::fromType<qlonglong>())
        return std::nullopt;
    return value.toLongLong();
}

// How long a new connection's step waits for its network to show in a scan: the
// daemon's own first scan after the radio's return comes a few seconds after it, a
// scan takes a few more; the whole step must end well within the command's own limit.
constexpr int kNetworkWaitMs = 15000;
constexpr int kNetworkPollMs = 250;

NmSettings NewWifiConnection(const QByteArray& ssid, Security security) {
    NmSettings settings;
    settings.insert("connection", QVariantMap{{"id", SsidName(ssid)},
                                              {"type", kWireless},
                                              {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    QVariantMap wireless{{"ssid", ssid}, {"mode", QStringLiteral("infrastructure")}};
    static const QHash<Security, nm::KeyMgmt> keyMgmt{{Security::Owe, nm::KeyMgmt::Owe},
                                                      {Security::Wep, nm::KeyMgmt::Wep},
                                                      {Security::Psk, nm::KeyMgmt::WpaPsk},
                                                      {Security::Sae, nm::KeyMgmt::Sae}};
    if (keyMgmt.contains(security)) {
        settings.insert(kSecurity, QVariantMap{{"key-mgmt", nm::KeyMgmtName(keyMgmt.value(security))}});
        wireless.insert("security", kSecurity);
    }
    settings.insert(kWireless, wireless);
    settings.insert("ipv4", QVariantMap{{"method", QStringLiteral("auto")}});
    settings.insert("ipv6", QVariantMap{{"method", QStringLiteral("auto")}});
    return settings;
}

} // namespace

CNetshCommands::CNetshCommands() : m_nm(QDBusConnection::systemBus()) {}

namespace {

// What a user lacks, in the user's terms, for each kind of call.
const QString kNeedsActiveSession =
    QStringLiteral("it needs a user logged in at this computer's own screen and keyboard (an active local "
                   "session)");
const QString kNeedsAdministrator =
    QStringLiteral("it needs an administrator's password, or membership of the group netdev");

} // namespace

CNetshCommands::Outcome CNetshCommands::CallFailed(const QString& doing, const QString& action,
                                                   const QString& needs) const {
    if (!m_nm.LastRefused())
        return Failed(doing + " failed: " + m_nm.LastReason());
    const std::optional<QMap<QString, QString>> answers = m_nm.GetPermissions();
    const bool never = answers && nm::ParsePermission(answers->value(action)) == NmPermission::No;
    return {false,
            doing + " was not allowed for this user: " +
                (never ? QStringLiteral("NetworkManager does not allow it to this user at all") : needs) +
                ".",
            true};
}

std::optional<CNetshCommands::Outcome> CNetshCommands::AskForKeyRights(const QString& ssid) {
    const std::optional<QMap<QString, QString>> answers = m_nm.GetPermissions();
    // Without an answer NetworkManager's own checks decide, as they always do.
    if (!answers || nm::ParsePermission(answers->value(nm::kSettingsModifySystem)) != NmPermission::Auth)
        return std::nullopt;
    const NmAuthorization result =
        AskPolkit(QDBusConnection::systemBus(), nm::kSettingsModifySystem,
                  std::chrono::duration_cast<std::chrono::milliseconds>(kPasswordWait));
    const QString key = "The key for " + Quoted(ssid) + " was not saved: ";
    switch (result) {
    case NmAuthorization::Granted:
    case NmAuthorization::Failed:
        return std::nullopt;
    case NmAuthorization::Dismissed:
        return Outcome{false, key + "saving it needs an administrator's password, and none was given.", true};
    case NmAuthorization::NoAgent:
        return Outcome{false,
                       key + "saving it needs an administrator's password, and this session has no password "
                             "dialog to ask for one.",
                       true};
    case NmAuthorization::TimedOut:
        return Outcome{false,
                       key + QStringLiteral("nobody typed an administrator's password within %1 seconds.")
                                 .arg(static_cast<int>(kPasswordWait.count())),
                       true};
    case NmAuthorization::Refused:
        break;
    }
    return Outcome{false, key + "this user may not change the saved networks.", true};
}

std::optional<CNmClient::WifiDevice> CNetshCommands::FindDevice(const QString& adapter, Outcome& failure) {
    std::optional<std::vector<CNmClient::WifiDevice>> devices = m_nm.WifiDevices();
    if (!devices) {
        failure = Failed("Listing the Wi-Fi interfaces failed: " + m_nm.LastReason());
        return std::nullopt;
    }
    // "Wi-Fi" is the first radio NetworkManager manages: one it leaves alone (an
    // access point's radio, say) is no adapter of the user's. Unmanaged ones count
    // after the managed ones, in NetworkManager's order.
    std::stable_partition(devices->begin(), devices->end(), [](const CNmClient::WifiDevice& device) {
        return device.state != nm::DeviceState::Unmanaged;
    });
    QStringList names;
    for (const CNmClient::WifiDevice& device : *devices)
        names << device.interfaceName;
    const std::optional<qsizetype> index = FindAdapter(adapter, names);
    if (!index) {
        failure = Failed("There is no Wi-Fi interface named \"" + adapter + "\".");
        return std::nullopt;
    }
    return (*devices)[static_cast<size_t>(*index)];
}

std::optional<CNetshCommands::Saved> CNetshCommands::FindConnection(const QByteArray& ssidBytes,
                                                                    Outcome& failure) {
    std::optional<nm::SavedWifi> saved = nm::FindSavedWifi(m_nm, ssidBytes);
    if (!saved) {
        failure = Failed("NetworkManager does not list its connections: " + m_nm.LastReason());
        return std::nullopt;
    }
    return Saved{std::move(saved->path), std::move(saved->settings)};
}

CNetshCommands::Outcome CNetshCommands::Disconnect() {
    const std::optional<std::vector<CNmClient::WifiDevice>> devices = m_nm.WifiDevices();
    if (!devices)
        return Failed("Listing the Wi-Fi interfaces failed: " + m_nm.LastReason());
    if (devices->empty())
        return Failed("There is no Wi-Fi interface.");
    QStringList done;
    QStringList idle;
    for (const CNmClient::WifiDevice& device : *devices) {
        // NetworkManager refuses to disconnect a device with nothing on it (NotActive);
        // for the user that is simply a device that was not connected.
        if (device.activeConnection.isEmpty() && device.state <= nm::DeviceState::Disconnected) {
            idle << device.interfaceName;
            continue;
        }
        if (!m_nm.Disconnect(device.path)) {
            if (m_nm.LastError().name() == kNotActive) {
                idle << device.interfaceName;
                continue;
            }
            return CallFailed("Disconnecting " + device.interfaceName, nm::kNetworkControl,
                              kNeedsActiveSession);
        }
        done << device.interfaceName;
    }
    QStringList said;
    if (!done.isEmpty())
        said << "Disconnected " + done.join(", ") + ".";
    if (!idle.isEmpty())
        said << idle.join(", ") + (idle.size() == 1 ? " was" : " were") + " not connected.";
    return {true, said.join(' ')};
}

CNetshCommands::Outcome CNetshCommands::SetAdapter(const QString& adapter, bool enable) {
    Outcome failure;
    const std::optional<CNmClient::WifiDevice> device = FindDevice(adapter, failure);
    if (!device)
        return failure;
    if (!m_nm.SetWirelessEnabled(enable))
        return CallFailed("Turning Wi-Fi " + QString(enable ? "on" : "off"), nm::kEnableDisableWifi,
                          kNeedsActiveSession);
    return {true, adapter + " (" + device->interfaceName + ") " + (enable ? "enabled." : "disabled.")};
}

CNetshCommands::Outcome CNetshCommands::RestartAdapter(const QString& adapter) {
    const Outcome off = SetAdapter(adapter, false);
    if (!off.ok)
        return off;
    const Outcome on = SetAdapter(adapter, true);
    if (!on.ok)
        return on;
    return {true, adapter + " restarted."};
}

CNetshCommands::Outcome CNetshCommands::SetProfileKey(const QByteArray& ssid, const std::string& key) {
    if (std::optional<Outcome> refused = AskForKeyRights(SsidName(ssid)))
        return *refused;
    Outcome failure;
    std::optional<Saved> saved = FindConnection(ssid, failure);
    if (!saved)
        return failure;
    if (saved->path.isEmpty())
        return CreateWithKey(ssid, key);
    return UpdateKey(ssid, std::move(*saved), key);
}

CNetshCommands::Outcome CNetshCommands::UpdateKey(const QByteArray& ssidBytes, Saved saved,
                                                  const std::string& key) {
    const QString ssid = SsidName(ssidBytes);
    const NmConnection connection{saved.path, saved.settings};
    const Security security = SecurityOf(connection.KeyMgmt());
    if (const std::optional<QString> problem = KeyProblem(security, ssid, key))
        return Failed(*problem);
    if (security == Security::Open || security == Security::Owe)
        return {true, "Profile " + Quoted(ssid) + " is an open network; nothing to change."};

    // NetworkManager drops every secret an update leaves out once it carries one: send
    // back those it holds, then put the new key over them.
    for (const QString& setting : {kSecurity, kDot1x}) {
        if (!saved.settings.contains(setting))
            continue;
        const std::optional<NmSettings> secrets = m_nm.GetSecrets(saved.path, setting);
        if (!secrets)
            return CallFailed("Reading the saved keys of profile " + Quoted(ssid), nm::kSettingsModifySystem,
                              kNeedsAdministrator);
        QVariantMap values = saved.settings.value(setting);
        const QVariantMap held = secrets->value(setting);
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            values.insert(it.key(), it.value());
        saved.settings.insert(setting, values);
    }
    SetKey(saved.settings, security, key);
    if (!m_nm.Update(saved.path, saved.settings))
        return CallFailed("Updating profile " + Quoted(ssid), nm::kSettingsModifySystem, kNeedsAdministrator);
    return {true, "Profile " + Quoted(ssid) + " is updated successfully."};
}

NmManagedObjects CNetshCommands::LookForNetwork(const QByteArray& ssid, NmManagedObjects objects) {
    // Each managed Wi-Fi device is asked for a scan that probes for the SSID, as soon as
    // it is available: while its radio is off or just back it lists no network and
    // refuses scans. Two scans ended since it took a request are enough: a scan
    // already under way when the first was taken may not have probed for the SSID, the
    // next one has.
    struct Device {
        QString path;
        bool asked = false;
        std::optional<qlonglong> lastScan;
        int scansEnded = 0;
    };
    std::vector<Device> devices;
    const CNmSnapshot before = CNmSnapshot::FromManagedObjects(objects);
    for (const NmWifiDevice& device : before.Devices())
        if (device.state != nm::DeviceState::Unmanaged)
            devices.push_back(Device{device.path, false, std::nullopt, 0});
    // The calls too: a NetworkManager slow to answer ends the wait as surely.
    CNmClient::Bound bound(m_nm, CNmClient::Clock::now() + std::chrono::milliseconds(kNetworkWaitMs), [] {});
    while (!devices.empty()) {
        const CNmSnapshot snapshot = CNmSnapshot::FromManagedObjects(objects);
        // With the radio off no scan comes at all.
        if (InReach(snapshot, ssid) || !snapshot.WirelessEnabled())
            break;
        bool looking = false;
        for (Device& device : devices) {
            const std::optional<qlonglong> lastScan = LastScan(objects, device.path);
            if (device.asked && lastScan != device.lastScan) {
                ++device.scansEnded;
                device.asked = false;
            }
            if (device.scansEnded >= 2)
                continue;
            looking = true;
            const auto state =
                std::find_if(snapshot.Devices().cbegin(), snapshot.Devices().cend(),
                             [&device](const NmWifiDevice& d) { return d.path == device.path; });
            if (!device.asked && state != snapshot.Devices().cend() &&
                state->state >= nm::DeviceState::Disconnected) {
                device.lastScan = lastScan;
                device.asked = m_nm.RequestScan(device.path, {ssid});
            }
        }
        if (!looking || bound.Expired())
            break;
        QThread::msleep(kNetworkPollMs);
        if (bound.Expired())
            break;
        std::optional<NmManagedObjects> now = m_nm.GetManagedObjects();
        if (!now)
            break;
        objects = std::move(*now);
    }
    return objects;
}

CNetshCommands::Outcome CNetshCommands::CreateWithKey(const QByteArray& ssidBytes, const std::string& key) {
    const QString ssid = SsidName(ssidBytes);
    const std::optional<NmManagedObjects> objects = m_nm.GetManagedObjects();
    if (!objects)
        return Failed("Reading the networks in reach failed: " + m_nm.LastReason());
    // Nothing in reach with the SSID may be nothing seen yet (the radio just back on) or
    // a network that does not broadcast its name: scan for it before guessing.
    const NmManagedObjects seen = InReach(CNmSnapshot::FromManagedObjects(*objects), ssidBytes)
                                      ? *objects
                                      : LookForNetwork(ssidBytes, *objects);
    const Security security = NewConnectionSecurity(CNmSnapshot::FromManagedObjects(seen), ssidBytes);
    if (const std::optional<QString> problem = KeyProblem(security, ssid, key))
        return Failed(*problem);
    NmSettings settings = NewWifiConnection(ssidBytes, security);
    SetKey(settings, security, key);
    if (!m_nm.AddConnection(settings))
        return CallFailed("Creating profile " + Quoted(ssid), nm::kSettingsModifySystem, kNeedsAdministrator);
    return {true, "Profile " + Quoted(ssid) + " was created" + (key.empty() ? "" : " with the key") +
                      ", connecting automatically."};
}

CNetshCommands::Outcome CNetshCommands::Connect(const QByteArray& ssidBytes, int connectWaitMs) {
    const QString ssid = SsidName(ssidBytes);
    Outcome failure;
    const std::optional<CNmClient::WifiDevice> device = FindDevice("Wi-Fi", failure);
    if (!device)
        return failure;
    const std::optional<Saved> connection = FindConnection(ssidBytes, failure);
    if (!connection)
        return failure;
    if (connection->path.isEmpty())
        return Failed("There is no profile " + Quoted(ssid) + " assigned to the specified interface.");

    // Right after the radio comes back on the device is still unavailable for a moment.
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const std::optional<nm::DeviceState> state = m_nm.DeviceState(device->path);
        if (!state)
            return Failed("Reading the state of " + device->interfaceName + " failed: " + m_nm.LastReason());
        if (*state >= nm::DeviceState::Disconnected || waited.elapsed() >= connectWaitMs)
            break;
        QThread::msleep(100);
    }
    if (!m_nm.ActivateConnection(connection->path, device->path))
        return CallFailed("Connecting to " + Quoted(ssid), nm::kNetworkControl, kNeedsActiveSession);
    return {true, "Connection request to " + Quoted(ssid) + " was completed successfully."};
}
