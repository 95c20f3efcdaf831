#include "nm/NmClient.h"

#include "base/LocalWait.h"
#include "nm/NmPermissions.h"
#include "nm/NmValue.h"

#include "base/EscapeText.h"
#include "log/Log.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <memory>

void RegisterNmDBusTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<NmInterfaceMap>();
        qDBusRegisterMetaType<NmManagedObjects>();
        return true;
    }();
    (void)registered;
}

namespace {

using std::chrono::milliseconds;

const QString kNotActive = QStringLiteral("org.freedesktop.NetworkManager.Device.NotActive");
const QString kNoSecrets = QStringLiteral("org.freedesktop.NetworkManager.AgentManager.NoSecrets");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// Where the bus library reports the bus going away, as a signal of its own.
const QString kLocalPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString kLocalInterface = QStringLiteral("org.freedesktop.DBus.Local");

// How long past a call's own timeout its reply is still awaited here, in case the
// bus's report of the timeout is late: the wait must end whatever the bus does.
constexpr milliseconds kReplyGrace{500};

QString Seconds(milliseconds duration) {
    const auto seconds = (duration.count() + 999) / 1000;
    return QStringLiteral("%1 second%2").arg(seconds).arg(QLatin1String(seconds == 1 ? "" : "s"));
}

// Standard error, not the log: the log's format is fixed, and a trace of which call
// failed is what tells a broken NetworkManager from a refusal. Every piece is the bus's
// word, escaped as for the log: a terminal shows it too.
void Trace(const QString& method, const QString& path, const QDBusError& error) {
    DebugOutput("NetworkManager %s on %s failed: %s: %s\n", method.toUtf8().constData(),
                EscapeText(path.toStdString()).c_str(), EscapeText(error.name().toStdString()).c_str(),
                EscapeText(error.message().toStdString()).c_str());
}

QDBusMessage ErrorReply(QDBusError::ErrorType type, const QString& text) {
    return QDBusMessage::createError(type, text);
}

} // namespace

CNmClient::Bound::Bound(const CNmClient& client, Clock::time_point deadline, std::function<void()> reached)
    : m_client(client), m_deadline(deadline), m_reached(std::move(reached)) {
    m_client.m_bounds.push_back(this);
}

CNmClient::Bound::~Bound() {
    std::vector<Bound*>& bounds = m_client.m_bounds;
    bounds.erase(std::remove(bounds.begin(), bounds.end(), this), bounds.end());
}

bool CNmClient::Bound::Expired() {
    if (Clock::now() < m_deadline)
        return false;
    if (!m_reported) {
        m_reported = true;
        if (m_reached)
            m_reached();
    }
    return true;
}

CNmClient::CNmClient(const QDBusConnection& bus) : m_bus(bus) {
    RegisterNmDBusTypes();
}

std::optional<CNmClient::Clock::time_point> CNmClient::Deadline() const {
    std::optional<Clock::time_point> nearest;
    for (const Bound* bound : m_bounds)
        if (!nearest || bound->m_deadline < *nearest)
            nearest = bound->m_deadline;
    return nearest;
}

bool CNmClient::BoundReached() const {
    bool reached = false;
    for (Bound* bound : m_bounds)
        reached = bound->Expired() || reached;
    return reached;
}

void CNmClient::Report(const QString& line) const {
    DebugOutput("NetworkManager client: %s\n", EscapeText(line.toStdString()).c_str());
    if (m_report)
        m_report(line);
}

void CNmClient::Failed(const QString& method, const QString& path, const QDBusError& error) const {
    m_lastError = error;
    Trace(method, path, error);
}

QString CNmClient::LastReason() const {
    if (m_lastError.type() == QDBusError::NoReply || m_lastError.type() == QDBusError::Timeout ||
        m_lastError.type() == QDBusError::TimedOut)
        return QStringLiteral("NetworkManager did not answer in time");
    if (m_lastError.type() == QDBusError::ServiceUnknown || m_lastError.type() == QDBusError::Disconnected)
        return QStringLiteral("NetworkManager is not running");
    return m_lastError.message().isEmpty() ? m_lastError.name() : m_lastError.message();
}

void CNmClient::Cut(QStringList& list, qsizetype limit, const char* what) const {
    if (list.size() <= limit)
        return;
    Report(QStringLiteral("NetworkManager listed %1 %2; the first %3 were read and the rest skipped")
               .arg(list.size())
               .arg(QLatin1String(what))
               .arg(limit));
    list.resize(limit);
}

std::vector<QDBusMessage> CNmClient::Exchange(const std::vector<Request>& requests) const {
    struct InFlight {
        size_t index;
        QDBusPendingCall call;
        Clock::time_point until; // when it counts as unanswered whatever the bus says
        std::unique_ptr<QDBusPendingCallWatcher> watcher;
    };
    std::vector<QDBusMessage> replies(requests.size());
    const bool eventLoop = CLocalWait::OnApplicationThread();
    CLocalWait wait;
    // Declared after the wait: the watchers, which wake it, go first.
    std::vector<InFlight> inFlight;
    size_t next = 0;
    while (next < requests.size() || !inFlight.empty()) {
        while (next < requests.size() && inFlight.size() < static_cast<size_t>(kCallsInFlight)) {
            const Request& request = requests[next];
            const size_t index = next++;
            // Asked of a bus that has gone away, QtDBus answers at once with an error;
            // this says why in plainer words.
            if (!m_bus.isConnected()) {
                replies[index] =
                    ErrorReply(QDBusError::Disconnected, QStringLiteral("the system bus is not reachable"));
                continue;
            }
            milliseconds timeout{request.timeoutMs};
            Clock::time_point until = Clock::now() + timeout + kReplyGrace;
            if (const std::optional<Clock::time_point> deadline = Deadline()) {
                const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0) {
                    BoundReached();
                    replies[index] =
                        ErrorReply(QDBusError::Timeout, QStringLiteral("the time for this was up"));
                    continue;
                }
                timeout = std::min(timeout, left);
                until = std::min(until, *deadline);
            }
            QDBusMessage call = QDBusMessage::createMethodCall(request.service, request.path,
                                                               request.interfaceName, request.method);
            call.setArguments(request.arguments);
            InFlight sent{index, m_bus.asyncCall(call, static_cast<int>(timeout.count())), until, nullptr};
            if (eventLoop) {
                sent.watcher = std::make_unique<QDBusPendingCallWatcher>(sent.call);
                QObject::connect(sent.watcher.get(), &QDBusPendingCallWatcher::finished,
                                 [&wait] { wait.Wake(); });
            }
            inFlight.push_back(std::move(sent));
        }
        if (inFlight.empty())
            break;

        const auto anyFinished = [&] {
            return std::any_of(inFlight.cbegin(), inFlight.cend(),
                               [](const InFlight& call) { return call.call.isFinished(); });
        };
        Clock::time_point until = inFlight.front().until;
        for (const InFlight& call : inFlight)
            until = std::min(until, call.until);
        if (eventLoop)
            wait.Until(until, anyFinished);
        else if (!anyFinished())
            inFlight.front().call.waitForFinished(); // bounded by its timeout on the bus's side

        const Clock::time_point now = Clock::now();
        for (auto it = inFlight.begin(); it != inFlight.end();) {
            if (it->call.isFinished()) {
                replies[it->index] = it->call.reply();
            } else if (now >= it->until) {
                // Left behind: its reply, should it come, goes nowhere.
                replies[it->index] = ErrorReply(QDBusError::NoReply, QStringLiteral("no answer in time"));
            } else {
                ++it;
                continue;
            }
            it = inFlight.erase(it);
        }
    }
    return replies;
}

std::optional<QDBusMessage> CNmClient::Checked(const Request& request, const QDBusMessage& reply) const {
    if (reply.type() != QDBusMessage::ReplyMessage) {
        Failed(request.method, request.path, QDBusError(reply));
        return std::nullopt;
    }
    if (reply.signature() != QLatin1String(request.signature)) {
        Failed(request.method, request.path,
               QDBusError(QDBusError::InvalidSignature,
                          QStringLiteral("the reply has signature \"%1\", not \"%2\"")
                              .arg(reply.signature(), QLatin1String(request.signature))));
        return std::nullopt;
    }
    return reply;
}

std::vector<std::optional<QDBusMessage>> CNmClient::CallEach(const std::vector<Request>& requests) const {
    const Clock::time_point sent = Clock::now();
    const std::vector<QDBusMessage> replies = Exchange(requests);
    const milliseconds took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
    std::vector<std::optional<QDBusMessage>> results;
    results.reserve(replies.size());
    std::vector<size_t> unanswered;
    std::vector<size_t> misshapen;
    for (size_t i = 0; i < replies.size(); ++i) {
        const QDBusMessage& reply = replies[i];
        // "No reply" is also what the bus says when NetworkManager leaves with the call
        // unanswered; only a call that waited out its time counts as unanswered.
        const bool noReply = reply.type() == QDBusMessage::ErrorMessage &&
                             (reply.errorName() == QDBusError::errorString(QDBusError::NoReply)) &&
                             took >= milliseconds(requests[i].timeoutMs) - kReplyGrace;
        if (noReply)
            unanswered.push_back(i);
        else if (reply.type() == QDBusMessage::ReplyMessage &&
                 reply.signature() != QLatin1String(requests[i].signature))
            misshapen.push_back(i);
        results.push_back(Checked(requests[i], reply));
    }
    // A call cut short by a bound is the bound's to report.
    const bool bounded = BoundReached();
    if (!unanswered.empty() && !bounded) {
        const Request& first = requests[unanswered.front()];
        const QString seconds = Seconds(milliseconds(first.timeoutMs));
        if (requests.size() == 1)
            Report(QStringLiteral("NetworkManager did not answer %1 on %2 within %3")
                       .arg(first.method, first.path, seconds));
        else
            Report(QStringLiteral(
                       "NetworkManager did not answer %1 for %2 of %3 objects within %4; they were skipped")
                       .arg(first.method)
                       .arg(unanswered.size())
                       .arg(requests.size())
                       .arg(seconds));
    }
    if (!misshapen.empty()) {
        const Request& first = requests[misshapen.front()];
        if (requests.size() == 1)
            Report(QStringLiteral("NetworkManager answered %1 on %2 with signature \"%3\" instead of \"%4\"; "
                                  "the answer was ignored")
                       .arg(first.method, first.path, replies[misshapen.front()].signature(),
                            QLatin1String(first.signature)));
        else
            Report(
                QStringLiteral("NetworkManager answered %1 for %2 of %3 objects with a signature other than "
                               "\"%4\"; they were skipped")
                    .arg(first.method)
                    .arg(misshapen.size())
                    .arg(requests.size())
                    .arg(QLatin1String(first.signature)));
    }
    return results;
}

std::optional<QDBusMessage> CNmClient::Call(const Request& request) const {
    return CallEach({request}).front();
}

void CNmClient::DeliverPendingReplies(const QDBusConnection& bus) {
    // QtDBus's own thread reports a failed call (with a QDBusError and the QDBusMessage)
    // just after it has woken the caller. A round trip to the bus itself comes back only
    // once that thread has moved on, so the report is made before the program ends.
    // GetId: a system bus's policy lets anyone call the bus's own interface, but refuses
    // Peer.Ping to the bus, and a refused call would itself be one more report.
    if (bus.isConnected()) {
        const QDBusMessage roundTrip =
            QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetId"));
        bus.call(roundTrip, QDBus::Block, kCallTimeoutMs);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

bool CNmClient::IsServiceRunning() const {
    if (!m_bus.isConnected())
        return false;
    Request request{kBusPath, kBusService, QStringLiteral("NameHasOwner"), {nm::kService}, "b"};
    request.service = kBusService;
    const std::optional<QDBusMessage> reply = Call(request);
    return reply && reply->arguments().first().toBool();
}

std::optional<NmManagedObjects> CNmClient::GetManagedObjects() const {
    const std::optional<QDBusMessage> reply = Call({nm::kRootPath,
                                                    nm::kObjectManagerInterface,
                                                    QStringLiteral("GetManagedObjects"),
                                                    {},
                                                    "a{oa{sa{sv}}}",
                                                    kBulkTimeoutMs});
    if (!reply)
        return std::nullopt;
    NmManagedObjects objects = qdbus_cast<NmManagedObjects>(reply->arguments().first());

    const QDBusObjectPath manager(nm::kManagerPath);
    if (objects.contains(manager)) {
        QVariantMap& properties = objects[manager][nm::kManagerInterface];
        if (std::optional<QStringList> devices = nm::ObjectPaths(properties.value(QStringLiteral("Devices")));
            devices && devices->size() > kMaxDevices) {
            Cut(*devices, kMaxDevices, "devices");
            QList<QDBusObjectPath> kept;
            for (const QString& path : *devices)
                kept.append(QDBusObjectPath(path));
            properties.insert(QStringLiteral("Devices"), QVariant::fromValue(kept));
        }
    }
    qsizetype accessPoints = 0;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        accessPoints += it.value().contains(nm::kAccessPointInterface);
    if (accessPoints > kMaxObjects) {
        Report(QStringLiteral(
                   "NetworkManager listed %1 access points; the first %2 were read and the rest skipped")
                   .arg(accessPoints)
                   .arg(kMaxObjects));
        qsizetype kept = 0;
        for (auto it = objects.begin(); it != objects.end();) {
            if (it.value().contains(nm::kAccessPointInterface) && ++kept > kMaxObjects)
                it = objects.erase(it);
            else
                ++it;
        }
    }
    return objects;
}

std::optional<QVariantMap> CNmClient::GetAll(const QString& path, const QString& interfaceName) const {
    const std::optional<QDBusMessage> reply =
        Call({path, nm::kPropertiesInterface, QStringLiteral("GetAll"), {interfaceName}, "a{sv}"});
    if (!reply)
        return std::nullopt;
    return qdbus_cast<QVariantMap>(reply->arguments().first());
}

std::vector<std::optional<QVariantMap>> CNmClient::GetAllOf(const QStringList& paths,
                                                            const QString& interfaceName) const {
    std::vector<Request> requests;
    requests.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        requests.push_back(
            {path, nm::kPropertiesInterface, QStringLiteral("GetAll"), {interfaceName}, "a{sv}"});
    std::vector<std::optional<QVariantMap>> properties;
    for (const std::optional<QDBusMessage>& reply : CallEach(requests)) {
        if (reply)
            properties.push_back(qdbus_cast<QVariantMap>(reply->arguments().first()));
        else
            properties.push_back(std::nullopt);
    }
    return properties;
}

std::optional<NmManagedObjects> CNmClient::GetDevicesAndSettings() const {
    const std::optional<QVariantMap> manager = GetAll(nm::kManagerPath, nm::kManagerInterface);
    if (!manager)
        return std::nullopt;
    std::optional<QStringList> paths = nm::ObjectPaths(manager->value(QStringLiteral("Devices")));
    if (!paths) {
        const QDBusError error(QDBusError::InvalidSignature,
                               QStringLiteral("the Devices property is not \"ao\""));
        Failed(QStringLiteral("GetAll"), nm::kManagerPath, error);
        Report(
            QStringLiteral("NetworkManager's list of devices is not a list of objects; no device was read"));
        return std::nullopt;
    }
    Cut(*paths, kMaxDevices, "devices");
    NmManagedObjects objects;
    objects[QDBusObjectPath(nm::kManagerPath)][nm::kManagerInterface] = *manager;
    if (const std::optional<QVariantMap> settings = GetAll(nm::kSettingsPath, nm::kSettingsInterface))
        objects[QDBusObjectPath(nm::kSettingsPath)][nm::kSettingsInterface] = *settings;

    const std::vector<std::optional<QVariantMap>> devices = GetAllOf(*paths, nm::kDeviceInterface);
    QStringList wifiPaths;
    std::vector<const QVariantMap*> wifiDevices;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i] && nm::UInt(devices[i]->value(QStringLiteral("DeviceType"))) == nm::kDeviceTypeWifi) {
            wifiPaths.append(paths->at(static_cast<qsizetype>(i)));
            wifiDevices.push_back(&*devices[i]);
        }
    }
    const std::vector<std::optional<QVariantMap>> wireless = GetAllOf(wifiPaths, nm::kWirelessInterface);
    QStringList activePaths;
    for (size_t i = 0; i < wireless.size(); ++i) {
        if (!wireless[i])
            continue;
        const QDBusObjectPath path(wifiPaths.at(static_cast<qsizetype>(i)));
        const QVariantMap& device = *wifiDevices[i];
        objects[path][nm::kDeviceInterface] = device;
        objects[path][nm::kWirelessInterface] = *wireless[i];
        const QString active =
            nm::ObjectPath(device.value(QStringLiteral("ActiveConnection"))).value_or(QString());
        if (!active.isEmpty())
            activePaths.append(active);
    }
    const std::vector<std::optional<QVariantMap>> actives = GetAllOf(activePaths, nm::kActiveInterface);
    for (size_t i = 0; i < actives.size(); ++i)
        if (actives[i])
            objects[QDBusObjectPath(activePaths.at(static_cast<qsizetype>(i)))][nm::kActiveInterface] =
                *actives[i];
    return objects;
}

std::optional<NmSettings> CNmClient::GetSettings(const QString& connectionPath) const {
    const std::optional<QDBusMessage> reply =
        Call({connectionPath, nm::kConnectionInterface, QStringLiteral("GetSettings"), {}, "a{sa{sv}}"});
    if (!reply)
        return std::nullopt;
    return qdbus_cast<NmSettings>(reply->arguments().first());
}

std::vector<NmConnection> CNmClient::ConnectionSettings(const QStringList& paths) const {
    QStringList read = paths;
    Cut(read, kMaxObjects, "connections");
    std::vector<Request> requests;
    requests.reserve(static_cast<size_t>(read.size()));
    for (const QString& path : read)
        requests.push_back({path, nm::kConnectionInterface, QStringLiteral("GetSettings"), {}, "a{sa{sv}}"});
    const std::vector<std::optional<QDBusMessage>> replies = CallEach(requests);
    std::vector<NmConnection> connections;
    for (size_t i = 0; i < replies.size(); ++i)
        if (replies[i])
            connections.push_back({read.at(static_cast<qsizetype>(i)),
                                   qdbus_cast<NmSettings>(replies[i]->arguments().first())});
    return connections;
}

std::optional<NmSettings> CNmClient::GetSecrets(const QString& connectionPath,
                                                const QString& settingName) const {
    const Request request{
        connectionPath, nm::kConnectionInterface, QStringLiteral("GetSecrets"), {settingName}, "a{sa{sv}}"};
    const QDBusMessage reply = Exchange({request}).front();
    // A setting with nothing saved and no secret agent to ask: NetworkManager answers
    // with an error, which here only means the setting holds no secrets.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kNoSecrets)
        return NmSettings{};
    const std::optional<QDBusMessage> checked = Checked(request, reply);
    if (!checked)
        return std::nullopt;
    return qdbus_cast<NmSettings>(checked->arguments().first());
}

std::optional<QStringList> CNmClient::ListConnections() const {
    const std::optional<QDBusMessage> reply =
        Call({nm::kSettingsPath, nm::kSettingsInterface, QStringLiteral("ListConnections"), {}, "ao"});
    if (!reply)
        return std::nullopt;
    std::optional<QStringList> paths = nm::ObjectPaths(reply->arguments().first());
    if (paths)
        Cut(*paths, kMaxObjects, "connections");
    return paths;
}

std::optional<std::vector<CNmClient::WifiDevice>> CNmClient::WifiDevices() const {
    const std::optional<QDBusMessage> reply =
        Call({nm::kManagerPath, nm::kManagerInterface, QStringLiteral("GetDevices"), {}, "ao"});
    if (!reply)
        return std::nullopt;
    std::optional<QStringList> paths = nm::ObjectPaths(reply->arguments().first());
    if (!paths)
        return std::nullopt;
    Cut(*paths, kMaxDevices, "devices");
    // One GetAll per device rather than a Get per property.
    const std::vector<std::optional<QVariantMap>> devices = GetAllOf(*paths, nm::kDeviceInterface);
    std::vector<WifiDevice> wifi;
    for (size_t i = 0; i < devices.size(); ++i) {
        const std::optional<QVariantMap>& device = devices[i];
        const QString& path = paths->at(static_cast<qsizetype>(i));
        if (!device)
            continue;
        const std::optional<uint> type = nm::UInt(device->value(QStringLiteral("DeviceType")));
        const std::optional<QString> name = nm::String(device->value(QStringLiteral("Interface")));
        const std::optional<uint> state = nm::UInt(device->value(QStringLiteral("State")));
        if (!type || !name || !state) {
            Failed(QStringLiteral("GetAll"), path,
                   QDBusError(
                       QDBusError::InvalidSignature,
                       QStringLiteral("DeviceType, Interface or State has the wrong type; device skipped")));
            continue;
        }
        if (*type != nm::kDeviceTypeWifi)
            continue;
        const QString active =
            nm::ObjectPath(device->value(QStringLiteral("ActiveConnection"))).value_or(QString());
        wifi.push_back({path, *name, static_cast<nm::DeviceState>(*state), active});
    }
    return wifi;
}

std::optional<nm::DeviceState> CNmClient::DeviceState(const QString& devicePath) const {
    const std::optional<QDBusMessage> reply = Call({devicePath,
                                                    nm::kPropertiesInterface,
                                                    QStringLiteral("Get"),
                                                    {nm::kDeviceInterface, QStringLiteral("State")},
                                                    "v"});
    if (!reply)
        return std::nullopt;
    const std::optional<uint> state = nm::UInt(reply->arguments().first().value<QDBusVariant>().variant());
    if (!state) {
        Failed(QStringLiteral("Get State"), devicePath,
               QDBusError(QDBusError::InvalidSignature, QStringLiteral("State is not \"u\"")));
        return std::nullopt;
    }
    return static_cast<nm::DeviceState>(*state);
}

std::optional<NmConnection> CNmClient::ConnectionOfActive(const QString& activePath) const {
    const std::optional<QVariantMap> active = GetAll(activePath, nm::kActiveInterface);
    if (!active)
        return std::nullopt;
    const std::optional<QString> path = nm::ObjectPath(active->value(QStringLiteral("Connection")));
    if (!path || path->isEmpty())
        return std::nullopt;
    const std::optional<NmSettings> settings = GetSettings(*path);
    if (!settings)
        return std::nullopt;
    return NmConnection{*path, *settings};
}

bool CNmClient::SetWirelessEnabled(bool enabled) const {
    return Call({nm::kManagerPath,
                 nm::kPropertiesInterface,
                 QStringLiteral("Set"),
                 {nm::kManagerInterface, QStringLiteral("WirelessEnabled"),
                  QVariant::fromValue(QDBusVariant(enabled))},
                 ""})
        .has_value();
}

bool CNmClient::Disconnect(const QString& devicePath) const {
    if (Call({devicePath, nm::kDeviceInterface, QStringLiteral("Disconnect"), {}, ""}))
        return true;
    // Nothing to disconnect is what was asked for.
    return m_lastError.name() == kNotActive;
}

bool CNmClient::Update(const QString& connectionPath, const NmSettings& settings) const {
    return Call({connectionPath,
                 nm::kConnectionInterface,
                 QStringLiteral("Update"),
                 {QVariant::fromValue(settings)},
                 ""})
        .has_value();
}

bool CNmClient::AddConnection(const NmSettings& settings) const {
    return Call({nm::kSettingsPath,
                 nm::kSettingsInterface,
                 QStringLiteral("AddConnection"),
                 {QVariant::fromValue(settings)},
                 "o"})
        .has_value();
}

bool CNmClient::ActivateConnection(const QString& connectionPath, const QString& devicePath) const {
    return Call(
               {nm::kManagerPath,
                nm::kManagerInterface,
                QStringLiteral("ActivateConnection"),
                {QVariant::fromValue(QDBusObjectPath(connectionPath)),
                 QVariant::fromValue(QDBusObjectPath(devicePath)), QVariant::fromValue(QDBusObjectPath("/"))},
                "o"})
        .has_value();
}

std::optional<nm::Connectivity> CNmClient::CheckConnectivity() const {
    const std::optional<QDBusMessage> reply = Call({nm::kManagerPath,
                                                    nm::kManagerInterface,
                                                    QStringLiteral("CheckConnectivity"),
                                                    {},
                                                    "u",
                                                    kConnectivityTimeoutMs});
    if (!reply)
        return std::nullopt;
    return nm::ConnectivityFromNumber(reply->arguments().first().toUInt());
}

bool CNmClient::RequestScan(const QString& devicePath, const QList<QByteArray>& ssids) const {
    // NetworkManager takes "ssids" only as "aay": marshalled by hand, so that it is that
    // whatever QtDBus would make of a list of byte arrays in a variant.
    QDBusArgument names;
    names.beginArray(QMetaType::fromType<QByteArray>());
    for (const QByteArray& ssid : ssids)
        names << ssid;
    names.endArray();
    const QVariantMap options{{QStringLiteral("ssids"), QVariant::fromValue(names)}};
    return Call({devicePath,
                 nm::kWirelessInterface,
                 QStringLiteral("RequestScan"),
                 {QVariant::fromValue(options)},
                 ""})
        .has_value();
}

void CNmClient::RequestScan(const QString& devicePath, QObject* context,
                            std::function<void(const QDBusError&)> done) {
    const Request request{devicePath,
                          nm::kWirelessInterface,
                          QStringLiteral("RequestScan"),
                          {QVariant::fromValue(QVariantMap())},
                          ""};
    if (!m_bus.isConnected()) {
        const QDBusError gone(QDBusError::Disconnected, QStringLiteral("the system bus is not reachable"));
        Failed(request.method, request.path, gone);
        done(gone);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(nm::kService, request.path, request.interfaceName, request.method);
    call.setArguments(request.arguments);
    // Bounded like every other call: a NetworkManager that never answers has refused.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), context);
    // The client may be gone when the answer comes; `context` keeps what the answer needs.
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, context,
        [request, done = std::move(done)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusMessage reply = finished->reply();
            QDBusError error;
            if (reply.type() != QDBusMessage::ReplyMessage)
                error = QDBusError(reply);
            else if (!reply.signature().isEmpty())
                error = QDBusError(
                    QDBusError::InvalidSignature,
                    QStringLiteral("the reply has signature \"%1\", not \"\"").arg(reply.signature()));
            if (error.isValid())
                Trace(request.method, request.path, error);
            done(error);
        });
}

QDBusServiceWatcher* CNmClient::WatchService(QObject* parent) const {
    return new QDBusServiceWatcher(nm::kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, parent);
}

bool CNmClient::Listen(const QString& path, const QString& interfaceName, const QString& name,
                       QObject* receiver, const char* slot) {
    // QtDBus asks the bus to route the signal with a blocking call of its own, which
    // aborts the process (dbus_pending_call_block: "pending != NULL") once the bus has
    // gone away. A bus gone is a failed call like any other.
    const QString where = path.isEmpty() ? QStringLiteral("every object") : path;
    if (!m_bus.isConnected()) {
        Failed(QStringLiteral("listening to ") + name, where,
               QDBusError(QDBusError::Disconnected, QStringLiteral("the system bus is not reachable")));
        return false;
    }
    if (m_bus.connect(nm::kService, path, interfaceName, name, receiver, slot))
        return true;
    Failed(QStringLiteral("listening to ") + name, where, m_bus.lastError());
    return false;
}

bool CNmClient::ListenForBusGone(QObject* receiver, const char* slot) {
    if (!m_bus.isConnected())
        return false;
    return m_bus.connect(QString(), kLocalPath, kLocalInterface, QStringLiteral("Disconnected"), receiver,
                         slot);
}

void CNmClient::StopListeningForBusGone(QObject* receiver, const char* slot) {
    m_bus.disconnect(QString(), kLocalPath, kLocalInterface, QStringLiteral("Disconnected"), receiver, slot);
}

void CNmClient::StopListening(const QString& path, const QString& interfaceName, const QString& name,
                              QObject* receiver, const char* slot) {
    m_bus.disconnect(nm::kService, path, interfaceName, name, receiver, slot);
}

std::optional<QMap<QString, QString>> CNmClient::GetPermissions() const {
    const std::optional<QDBusMessage> reply =
        Call({nm::kManagerPath, nm::kManagerInterface, QStringLiteral("GetPermissions"), {}, "a{ss}"});
    if (!reply)
        return std::nullopt;
    return qdbus_cast<QMap<QString, QString>>(reply->arguments().first());
}

bool CNmClient::LastRefused() const {
    return nm::IsPermissionDenied(m_lastError);
}
