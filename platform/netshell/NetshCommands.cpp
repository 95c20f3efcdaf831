#include "platform/netshell/NetshCommands.h"

#include "platform/netshell/AdapterName.h"
#include "platform/netshell/WifiKeyRules.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QUuid>

namespace {

const QString kWireless = QStringLiteral("802-11-wireless");
const QString kSecurity = QStringLiteral("802-11-wireless-security");

CNetshCommands::Outcome Failed(const QString& message) {
    return {false, message};
}

// Puts the key where NetworkManager keeps it itself: a connection whose key was
// left to a desktop keyring would otherwise ignore the one given here.
void SetKey(ConnectionSettings& settings, const std::string& key) {
    QVariantMap security = settings.value(kSecurity);
    const QString keyManagement = security.value("key-mgmt").toString();
    if (keyManagement != "wpa-psk" && keyManagement != "sae")
        security.insert("key-mgmt", QStringLiteral("wpa-psk"));
    security.insert("psk", QString::fromStdString(key));
    security.insert("psk-flags", QVariant::fromValue(0u));
    settings.insert(kSecurity, security);
    QVariantMap wireless = settings.value(kWireless);
    wireless.insert("security", kSecurity);
    settings.insert(kWireless, wireless);
    QVariantMap general = settings.value("connection");
    general.insert("autoconnect", true);
    settings.insert("connection", general);
}

ConnectionSettings NewWifiConnection(const QString& ssid) {
    ConnectionSettings settings;
    settings.insert("connection", QVariantMap{{"id", ssid},
                                              {"type", kWireless},
                                              {"uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    settings.insert(kWireless,
                    QVariantMap{{"ssid", ssid.toUtf8()}, {"mode", QStringLiteral("infrastructure")}});
    settings.insert("ipv4", QVariantMap{{"method", QStringLiteral("auto")}});
    settings.insert("ipv6", QVariantMap{{"method", QStringLiteral("auto")}});
    return settings;
}

} // namespace

std::optional<CNetworkManager::WifiDevice> CNetshCommands::FindDevice(const QString& adapter,
                                                                      Outcome& failure) {
    const std::optional<std::vector<CNetworkManager::WifiDevice>> devices = m_manager.WifiDevices();
    if (!devices) {
        failure = Failed(m_manager.LastError());
        return std::nullopt;
    }
    QStringList names;
    for (const CNetworkManager::WifiDevice& device : *devices)
        names << device.interfaceName;
    const std::optional<qsizetype> index = FindAdapter(adapter, names);
    if (!index) {
        failure = Failed("There is no Wi-Fi interface named \"" + adapter + "\".");
        return std::nullopt;
    }
    return (*devices)[static_cast<size_t>(*index)];
}

CNetshCommands::Outcome CNetshCommands::Disconnect() {
    const std::optional<std::vector<CNetworkManager::WifiDevice>> devices = m_manager.WifiDevices();
    if (!devices)
        return Failed(m_manager.LastError());
    if (devices->empty())
        return Failed("There is no Wi-Fi interface.");
    QStringList done;
    for (const CNetworkManager::WifiDevice& device : *devices) {
        if (!m_manager.Disconnect(device.path))
            return Failed("Disconnecting " + device.interfaceName + " failed: " + m_manager.LastError());
        done << device.interfaceName;
    }
    return {true, "Disconnected " + done.join(", ") + "."};
}

CNetshCommands::Outcome CNetshCommands::SetAdapter(const QString& adapter, bool enable) {
    Outcome failure;
    const std::optional<CNetworkManager::WifiDevice> device = FindDevice(adapter, failure);
    if (!device)
        return failure;
    if (!m_manager.SetWirelessEnabled(enable))
        return Failed("Turning Wi-Fi " + QString(enable ? "on" : "off") +
                      " failed: " + m_manager.LastError());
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

CNetshCommands::Outcome CNetshCommands::SetProfileKey(const QString& ssid, const std::string& key) {
    if (const std::optional<QString> problem = WpaKeyProblem(key))
        return Failed("The key for \"" + ssid + "\" was not saved: " + *problem);
    const std::optional<QDBusObjectPath> connection = m_manager.FindWifiConnection(ssid);
    if (!connection)
        return Failed(m_manager.LastError());
    if (connection->path().isEmpty()) {
        ConnectionSettings settings = NewWifiConnection(ssid);
        SetKey(settings, key);
        if (!m_manager.AddConnection(settings))
            return Failed("Creating profile \"" + ssid + "\" failed: " + m_manager.LastError());
        return {true, "Profile \"" + ssid + "\" was created with the key, connecting automatically."};
    }
    std::optional<ConnectionSettings> settings = m_manager.GetSettings(*connection);
    if (!settings)
        return Failed("Reading profile \"" + ssid + "\" failed: " + m_manager.LastError());
    SetKey(*settings, key);
    if (!m_manager.Update(*connection, *settings))
        return Failed("Updating profile \"" + ssid + "\" failed: " + m_manager.LastError());
    return {true, "Profile \"" + ssid + "\" is updated successfully."};
}

CNetshCommands::Outcome CNetshCommands::Connect(const QString& ssid, int connectWaitMs) {
    Outcome failure;
    const std::optional<CNetworkManager::WifiDevice> device = FindDevice("Wi-Fi", failure);
    if (!device)
        return failure;
    const std::optional<QDBusObjectPath> connection = m_manager.FindWifiConnection(ssid);
    if (!connection)
        return Failed(m_manager.LastError());
    if (connection->path().isEmpty())
        return Failed("There is no profile \"" + ssid + "\" assigned to the specified interface.");

    // Right after the radio comes back on the device is still unavailable for a moment.
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const std::optional<unsigned> state = m_manager.DeviceState(device->path);
        if (!state)
            return Failed(m_manager.LastError());
        if (*state >= CNetworkManager::kStateDisconnected || waited.elapsed() >= connectWaitMs)
            break;
        QThread::msleep(100);
    }
    if (!m_manager.ActivateConnection(*connection, device->path))
        return Failed("Connecting to \"" + ssid + "\" failed: " + m_manager.LastError());
    return {true, "Connection request to \"" + ssid + "\" was completed successfully."};
}
