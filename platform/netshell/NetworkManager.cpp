#include "platform/netshell/NetworkManager.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettings = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnection = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kNotActive = QStringLiteral("org.freedesktop.NetworkManager.Device.NotActive");

constexpr unsigned kDeviceTypeWifi = 2;

QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QString Reason(const QDBusMessage& reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

CNetworkManager::CNetworkManager() : m_bus(QDBusConnection::systemBus()) {
    qDBusRegisterMetaType<QVariantMap>();
    qDBusRegisterMetaType<ConnectionSettings>();
}

bool CNetworkManager::Fail(const QString& reason) {
    m_lastError = reason;
    return false;
}

std::optional<QVariant> CNetworkManager::GetProperty(const QString& path, const QString& interface,
                                                     const QString& name) {
    const QDBusMessage reply = m_bus.call(Call(path, kProperties, "Get", {interface, name}));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        Fail(Reason(reply));
        return std::nullopt;
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

std::optional<std::vector<CNetworkManager::WifiDevice>> CNetworkManager::WifiDevices() {
    if (!m_bus.isConnected()) {
        Fail("the system bus is not reachable: " + m_bus.lastError().message());
        return std::nullopt;
    }
    const QDBusReply<QList<QDBusObjectPath>> devices = m_bus.call(Call(kManagerPath, kManager, "GetDevices"));
    if (!devices.isValid()) {
        Fail("NetworkManager does not answer: " + devices.error().message());
        return std::nullopt;
    }
    std::vector<WifiDevice> wifi;
    for (const QDBusObjectPath& device : devices.value()) {
        const std::optional<QVariant> type = GetProperty(device.path(), kDevice, "DeviceType");
        const std::optional<QVariant> name = GetProperty(device.path(), kDevice, "Interface");
        if (!type || !name)
            return std::nullopt;
        if (type->toUInt() == kDeviceTypeWifi)
            wifi.push_back({device, name->toString()});
    }
    return wifi;
}

bool CNetworkManager::SetWirelessEnabled(bool enabled) {
    const QDBusMessage reply =
        m_bus.call(Call(kManagerPath, kProperties, "Set",
                        {kManager, "WirelessEnabled", QVariant::fromValue(QDBusVariant(enabled))}));
    return reply.type() == QDBusMessage::ReplyMessage || Fail(Reason(reply));
}

bool CNetworkManager::Disconnect(const QDBusObjectPath& device) {
    const QDBusMessage reply = m_bus.call(Call(device.path(), kDevice, "Disconnect"));
    if (reply.type() == QDBusMessage::ReplyMessage || reply.errorName() == kNotActive)
        return true;
    return Fail(Reason(reply));
}

std::optional<unsigned> CNetworkManager::DeviceState(const QDBusObjectPath& device) {
    const std::optional<QVariant> state = GetProperty(device.path(), kDevice, "State");
    if (!state)
        return std::nullopt;
    return state->toUInt();
}

std::optional<ConnectionSettings> CNetworkManager::GetSettings(const QDBusObjectPath& connection) {
    const QDBusReply<ConnectionSettings> settings =
        m_bus.call(Call(connection.path(), kConnection, "GetSettings"));
    if (!settings.isValid()) {
        Fail(settings.error().message());
        return std::nullopt;
    }
    return settings.value();
}

std::optional<QDBusObjectPath> CNetworkManager::FindWifiConnection(const QByteArray& ssid) {
    const QDBusReply<QList<QDBusObjectPath>> connections =
        m_bus.call(Call(kSettingsPath, kSettings, "ListConnections"));
    if (!connections.isValid()) {
        Fail("NetworkManager does not list its connections: " + connections.error().message());
        return std::nullopt;
    }
    // The id is only a label: the SSID's bytes name the network.
    std::optional<QDBusObjectPath> byId;
    for (const QDBusObjectPath& connection : connections.value()) {
        const std::optional<ConnectionSettings> settings = GetSettings(connection);
        if (!settings)
            return std::nullopt;
        const QVariantMap general = settings->value("connection");
        if (general.value("type").toString() != "802-11-wireless")
            continue;
        if (settings->value("802-11-wireless").value("ssid").toByteArray() == ssid)
            return connection;
        if (!byId && general.value("id").toString().toUtf8() == ssid)
            byId = connection;
    }
    return byId.value_or(QDBusObjectPath());
}

bool CNetworkManager::Update(const QDBusObjectPath& connection, const ConnectionSettings& settings) {
    const QDBusMessage reply =
        m_bus.call(Call(connection.path(), kConnection, "Update", {QVariant::fromValue(settings)}));
    return reply.type() == QDBusMessage::ReplyMessage || Fail(Reason(reply));
}

bool CNetworkManager::AddConnection(const ConnectionSettings& settings) {
    const QDBusMessage reply =
        m_bus.call(Call(kSettingsPath, kSettings, "AddConnection", {QVariant::fromValue(settings)}));
    return reply.type() == QDBusMessage::ReplyMessage || Fail(Reason(reply));
}

bool CNetworkManager::ActivateConnection(const QDBusObjectPath& connection, const QDBusObjectPath& device) {
    const QDBusMessage reply = m_bus.call(Call(kManagerPath, kManager, "ActivateConnection",
                                               {QVariant::fromValue(connection), QVariant::fromValue(device),
                                                QVariant::fromValue(QDBusObjectPath("/"))}));
    return reply.type() == QDBusMessage::ReplyMessage || Fail(Reason(reply));
}
