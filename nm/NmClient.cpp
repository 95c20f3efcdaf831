#include "nm/NmClient.h"

#include "nm/NmPermissions.h"
#include "nm/NmValue.h"

#include "base/EscapeText.h"
#include "log/Log.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

void RegisterNmDBusTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<NmInterfaceMap>();
        qDBusRegisterMetaType<NmManagedObjects>();
        return true;
    }();
    (void)registered;
}

namespace {

const QString kNotActive = QStringLiteral("org.freedesktop.NetworkManager.Device.NotActive");
const QString kNoSecrets = QStringLiteral("org.freedesktop.NetworkManager.AgentManager.NoSecrets");

} // namespace

CNmClient::CNmClient(const QDBusConnection& bus) : m_bus(bus) {
    RegisterNmDBusTypes();
}

void CNmClient::Failed(const QString& method, const QString& path, const QDBusError& error) const {
    m_lastError = error;
    // Standard error, not the log: the log's format is fixed, and a trace of which call
    // failed is what tells a broken NetworkManager from a refusal.
    // Every piece is the bus's word, escaped as for the log: a terminal shows it too.
    DebugOutput("NetworkManager %s on %s failed: %s: %s\n", method.toUtf8().constData(),
                EscapeText(path.toStdString()).c_str(), EscapeText(error.name().toStdString()).c_str(),
                EscapeText(error.message().toStdString()).c_str());
}

QString CNmClient::LastReason() const {
    if (m_lastError.type() == QDBusError::NoReply || m_lastError.type() == QDBusError::Timeout ||
        m_lastError.type() == QDBusError::TimedOut)
        return QStringLiteral("NetworkManager did not answer in time");
    if (m_lastError.type() == QDBusError::ServiceUnknown || m_lastError.type() == QDBusError::Disconnected)
        return QStringLiteral("NetworkManager is not running");
    return m_lastError.message().isEmpty() ? m_lastError.name() : m_lastError.message();
}

std::optional<QDBusMessage> CNmClient::Call(const QString& path, const QString& interfaceName,
                                            const QString& method, const QVariantList& arguments,
                                            const char* signature, int timeoutMs) const {
    if (!m_bus.isConnected()) {
        Failed(method, path, QDBusError(QDBusError::Disconnected, "the system bus is not reachable"));
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(nm::kService, path, interfaceName, method);
    call.setArguments(arguments);
    return Checked(path, method, m_bus.call(call, QDBus::Block, timeoutMs), signature);
}

std::optional<QDBusMessage> CNmClient::Checked(const QString& path, const QString& method,
                                               const QDBusMessage& reply, const char* signature) const {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Failed(method, path, QDBusError(reply));
        return std::nullopt;
    }
    if (reply.signature() != QLatin1String(signature)) {
        Failed(method, path,
               QDBusError(QDBusError::InvalidSignature,
                          QStringLiteral("the reply has signature \"%1\", not \"%2\"")
                              .arg(reply.signature(), QLatin1String(signature))));
        return std::nullopt;
    }
    return reply;
}

void CNmClient::DeliverPendingReplies(const QDBusConnection& bus) {
    // QtDBus's own thread reports a failed call (with a QDBusError and the QDBusMessage)
    // just after it has woken the caller. A round trip to the bus itself comes back only
    // once that thread has moved on, so the report is made before the program ends.
    if (bus.isConnected()) {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        bus.call(ping, QDBus::Block, kCallTimeoutMs);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

bool CNmClient::IsServiceRunning() const {
    if (!m_bus.isConnected())
        return false;
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), busPath,
                                                       QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("NameHasOwner"));
    call.setArguments({nm::kService});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("b")) {
        Failed(QStringLiteral("NameHasOwner"), busPath, QDBusError(reply));
        return false;
    }
    return reply.arguments().first().toBool();
}

std::optional<NmManagedObjects> CNmClient::GetManagedObjects() const {
    const std::optional<QDBusMessage> reply =
        Call(nm::kRootPath, nm::kObjectManagerInterface, QStringLiteral("GetManagedObjects"), {},
             "a{oa{sa{sv}}}", kBulkTimeoutMs);
    if (!reply)
        return std::nullopt;
    return qdbus_cast<NmManagedObjects>(reply->arguments().first());
}

std::optional<QVariantMap> CNmClient::GetAll(const QString& path, const QString& interfaceName) const {
    const std::optional<QDBusMessage> reply =
        Call(path, nm::kPropertiesInterface, QStringLiteral("GetAll"), {interfaceName}, "a{sv}");
    if (!reply)
        return std::nullopt;
    return qdbus_cast<QVariantMap>(reply->arguments().first());
}

std::optional<NmManagedObjects> CNmClient::GetDevicesAndSettings() const {
    const std::optional<QVariantMap> manager = GetAll(nm::kManagerPath, nm::kManagerInterface);
    if (!manager)
        return std::nullopt;
    const std::optional<QStringList> paths = nm::ObjectPaths(manager->value(QStringLiteral("Devices")));
    if (!paths) {
        Failed(
            QStringLiteral("GetAll"), nm::kManagerPath,
            QDBusError(QDBusError::InvalidSignature, QStringLiteral("the Devices property is not \"ao\"")));
        return std::nullopt;
    }
    NmManagedObjects objects;
    objects[QDBusObjectPath(nm::kManagerPath)][nm::kManagerInterface] = *manager;
    if (const std::optional<QVariantMap> settings = GetAll(nm::kSettingsPath, nm::kSettingsInterface))
        objects[QDBusObjectPath(nm::kSettingsPath)][nm::kSettingsInterface] = *settings;

    for (const QString& path : *paths) {
        const std::optional<QVariantMap> device = GetAll(path, nm::kDeviceInterface);
        if (!device || nm::UInt(device->value(QStringLiteral("DeviceType"))) != nm::kDeviceTypeWifi)
            continue;
        const std::optional<QVariantMap> wireless = GetAll(path, nm::kWirelessInterface);
        if (!wireless)
            continue;
        objects[QDBusObjectPath(path)][nm::kDeviceInterface] = *device;
        objects[QDBusObjectPath(path)][nm::kWirelessInterface] = *wireless;
        const QString active =
            nm::ObjectPath(device->value(QStringLiteral("ActiveConnection"))).value_or(QString());
        if (active.isEmpty())
            continue;
        if (const std::optional<QVariantMap> properties = GetAll(active, nm::kActiveInterface))
            objects[QDBusObjectPath(active)][nm::kActiveInterface] = *properties;
    }
    return objects;
}

std::optional<NmSettings> CNmClient::GetSettings(const QString& connectionPath) const {
    return CallForSettings(connectionPath, QStringLiteral("GetSettings"), {});
}

std::optional<NmSettings> CNmClient::GetSecrets(const QString& connectionPath,
                                                const QString& settingName) const {
    const QString method = QStringLiteral("GetSecrets");
    if (!m_bus.isConnected())
        return CallForSettings(connectionPath, method, {settingName});
    QDBusMessage call =
        QDBusMessage::createMethodCall(nm::kService, connectionPath, nm::kConnectionInterface, method);
    call.setArguments({settingName});
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, kCallTimeoutMs);
    // A setting with nothing saved and no secret agent to ask: NetworkManager answers
    // with an error, which here only means the setting holds no secrets.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kNoSecrets)
        return NmSettings{};
    const std::optional<QDBusMessage> checked = Checked(connectionPath, method, reply, "a{sa{sv}}");
    if (!checked)
        return std::nullopt;
    return qdbus_cast<NmSettings>(checked->arguments().first());
}

std::optional<NmSettings> CNmClient::CallForSettings(const QString& path, const QString& method,
                                                     const QVariantList& arguments) const {
    const std::optional<QDBusMessage> reply =
        Call(path, nm::kConnectionInterface, method, arguments, "a{sa{sv}}");
    if (!reply)
        return std::nullopt;
    return qdbus_cast<NmSettings>(reply->arguments().first());
}

std::optional<QStringList> CNmClient::ListConnections() const {
    const std::optional<QDBusMessage> reply =
        Call(nm::kSettingsPath, nm::kSettingsInterface, QStringLiteral("ListConnections"), {}, "ao");
    if (!reply)
        return std::nullopt;
    return nm::ObjectPaths(reply->arguments().first());
}

std::optional<std::vector<CNmClient::WifiDevice>> CNmClient::WifiDevices() const {
    const std::optional<QDBusMessage> reply =
        Call(nm::kManagerPath, nm::kManagerInterface, QStringLiteral("GetDevices"), {}, "ao");
    if (!reply)
        return std::nullopt;
    const std::optional<QStringList> paths = nm::ObjectPaths(reply->arguments().first());
    if (!paths)
        return std::nullopt;
    std::vector<WifiDevice> wifi;
    for (const QString& path : *paths) {
        // One GetAll per device rather than a Get per property.
        const std::optional<QVariantMap> device = GetAll(path, nm::kDeviceInterface);
        if (!device)
            continue;
        const std::optional<uint> type = nm::UInt(device->value(QStringLiteral("DeviceType")));
        const std::optional<QString> name = nm::String(device->value(QStringLiteral("Interface")));
        if (!type || !name) {
            Failed(QStringLiteral("GetAll"), path,
                   QDBusError(QDBusError::InvalidSignature,
                              QStringLiteral("DeviceType or Interface has the wrong type; device skipped")));
            continue;
        }
        if (*type == nm::kDeviceTypeWifi)
            wifi.push_back({path, *name});
    }
    return wifi;
}

std::optional<uint> CNmClient::DeviceState(const QString& devicePath) const {
    const std::optional<QDBusMessage> reply =
        Call(devicePath, nm::kPropertiesInterface, QStringLiteral("Get"),
             {nm::kDeviceInterface, QStringLiteral("State")}, "v");
    if (!reply)
        return std::nullopt;
    const std::optional<uint> state = nm::UInt(reply->arguments().first().value<QDBusVariant>().variant());
    if (!state)
        Failed(QStringLiteral("Get State"), devicePath,
               QDBusError(QDBusError::InvalidSignature, QStringLiteral("State is not \"u\"")));
    return state;
}

bool CNmClient::SetWirelessEnabled(bool enabled) const {
    return Call(nm::kManagerPath, nm::kPropertiesInterface, QStringLiteral("Set"),
                {nm::kManagerInterface, QStringLiteral("WirelessEnabled"),
                 QVariant::fromValue(QDBusVariant(enabled))},
                "")
        .has_value();
}

bool CNmClient::Disconnect(const QString& devicePath) const {
    if (Call(devicePath, nm::kDeviceInterface, QStringLiteral("Disconnect"), {}, ""))
        return true;
    // Nothing to disconnect is what was asked for.
    return m_lastError.name() == kNotActive;
}

bool CNmClient::Update(const QString& connectionPath, const NmSettings& settings) const {
    return Call(connectionPath, nm::kConnectionInterface, QStringLiteral("Update"),
                {QVariant::fromValue(settings)}, "")
        .has_value();
}

bool CNmClient::AddConnection(const NmSettings& settings) const {
    return Call(nm::kSettingsPath, nm::kSettingsInterface, QStringLiteral("AddConnection"),
                {QVariant::fromValue(settings)}, "o")
        .has_value();
}

bool CNmClient::ActivateConnection(const QString& connectionPath, const QString& devicePath) const {
    return Call(nm::kManagerPath, nm::kManagerInterface, QStringLiteral("ActivateConnection"),
                {QVariant::fromValue(QDBusObjectPath(connectionPath)),
                 QVariant::fromValue(QDBusObjectPath(devicePath)), QVariant::fromValue(QDBusObjectPath("/"))},
                "o")
        .has_value();
}

std::optional<uint> CNmClient::CheckConnectivity() const {
    const std::optional<QDBusMessage> reply =
        Call(nm::kManagerPath, nm::kManagerInterface, QStringLiteral("CheckConnectivity"), {}, "u");
    if (!reply)
        return std::nullopt;
    return reply->arguments().first().toUInt();
}

std::optional<QMap<QString, QString>> CNmClient::GetPermissions() const {
    const std::optional<QDBusMessage> reply =
        Call(nm::kManagerPath, nm::kManagerInterface, QStringLiteral("GetPermissions"), {}, "a{ss}");
    if (!reply)
        return std::nullopt;
    return qdbus_cast<QMap<QString, QString>>(reply->arguments().first());
}

bool CNmClient::LastRefused() const {
    return nm::IsPermissionDenied(m_lastError);
}
