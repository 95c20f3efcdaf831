#pragma once

#include "nm/NmEnums.h"
#include "nm/NmSnapshot.h"
#include "nm/NmTypes.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QDBusServiceWatcher;
class QObject;

// The one client of NetworkManager's D-Bus API, for the inventory, the restart's result
// check and the network command stand-ins alike. Every call is bounded by a timeout and
// every reply's signature is checked before it is read. A failed call (an error, a
// timeout, a reply of another shape) gives none or false, leaves its reason in
// LastError() and prints the method, the object path and the error name on standard
// error.
//
// On the thread of a Qt application a call's reply is awaited in a local event loop
// that takes no user input, so the window keeps painting while NetworkManager takes its
// time; elsewhere the thread blocks. The objects of one list (devices, connections) are
// read with a few calls in flight at once, so a NetworkManager that leaves them all
// unanswered costs one timeout, not one per object. Usable from any thread that owns
// `bus`.
//
// What a hostile or broken NetworkManager could make unbounded is bounded: a list is
// read up to kMaxDevices devices or kMaxObjects access points or connections, and a
// Bound limits a stretch of calls as a whole. Each list cut, each call left unanswered
// and each reply of the wrong shape is told to the reporter (ReportTo), one line for
// each list or batch of calls, so that the program can log it.
class CNmClient {
public:
    using Clock = std::chrono::steady_clock;

    // A single object's call; a bulk read of every object may take longer.
    static constexpr int kCallTimeoutMs = 4000;
    static constexpr int kBulkTimeoutMs = 15000;
    // A connectivity check makes NetworkManager try the internet itself before it answers.
    static constexpr int kConnectivityTimeoutMs = 10000;
    // A longer list is read this far and the rest skipped.
    static constexpr qsizetype kMaxDevices = nm::kMaxDevices;
    static constexpr qsizetype kMaxObjects = nm::kMaxObjects;
    // Calls sent before their replies are awaited: half the system bus's usual limit
    // of pending replies per connection (128).
    static constexpr int kCallsInFlight = 64;

    // While it lives, everything done through the client ends by `deadline`: a call's
    // timeout is cut to the time left, and once the time is up every call fails at once
    // (QDBusError::Timeout). `reached` is called once, for the first call cut short, so
    // that the owner can say which of its stretches ran out of time. Bounds nest; the
    // nearest end counts. Destroyed in the reverse order of construction.
    class Bound {
    public:
        Bound(const CNmClient& client, Clock::time_point deadline, std::function<void()> reached);
        ~Bound();
        Bound(const Bound&) = delete;
        Bound& operator=(const Bound&) = delete;

        Clock::time_point Deadline() const { return m_deadline; }
        // True once the time is up; the first time, `reached` is called.
        bool Expired();

    private:
        friend class CNmClient;
        const CNmClient& m_client;
        Clock::time_point m_deadline;
        std::function<void()> m_reached;
        bool m_reported = false;
    };

    explicit CNmClient(const QDBusConnection& bus);

    // Where the lines about lists cut, calls unanswered and replies of the wrong shape go
    // (each without a line feed); by default nowhere but standard error.
    void ReportTo(std::function<void(const QString&)> report) { m_report = std::move(report); }

    // True when the bus is connected and NetworkManager's name has an owner.
    bool IsServiceRunning() const;
    // False once the bus itself has gone away; nothing will come from it any more.
    bool IsBusConnected() const { return m_bus.isConnected(); }

    // Every object NetworkManager exports, with all properties, in one call; the
    // manager's device list and the access points cut to their bounds.
    std::optional<NmManagedObjects> GetManagedObjects() const;
    // All properties of one interface of one object.
    std::optional<QVariantMap> GetAll(const QString& path, const QString& interfaceName) const;
    // The manager, the settings service, the Wi-Fi devices and their active connections,
    // in the shape of GetManagedObjects but without the access points: a few small calls
    // where the whole object tree is not needed.
    std::optional<NmManagedObjects> GetDevicesAndSettings() const;
    // A saved connection's settings without secrets.
    std::optional<NmSettings> GetSettings(const QString& connectionPath) const;
    // The settings of each of the saved connections at `paths`, in their order; one that
    // cannot be read (removed meanwhile) is left out.
    std::vector<NmConnection> ConnectionSettings(const QStringList& paths) const;
    // The secrets of one setting, e.g. {"802-11-wireless-security": {"psk": ...}}; {} when
    // it holds none.
    std::optional<NmSettings> GetSecrets(const QString& connectionPath, const QString& settingName) const;
    // The saved connections' paths, in NetworkManager's order.
    std::optional<QStringList> ListConnections() const;

    struct WifiDevice {
        QString path;
        QString interfaceName;
        nm::DeviceState state = nm::DeviceState::Unknown;
        QString activeConnection; // its Connection.Active object, or empty
    };
    // The Wi-Fi devices in NetworkManager's order; a device it cannot read is left out.
    std::optional<std::vector<WifiDevice>> WifiDevices() const;
    std::optional<nm::DeviceState> DeviceState(const QString& devicePath) const;
    // The saved connection an active connection was made from, with its settings.
    std::optional<NmConnection> ConnectionOfActive(const QString& activePath) const;

    bool SetWirelessEnabled(bool enabled) const;
    // Succeeds too when the device had nothing to disconnect.
    bool Disconnect(const QString& devicePath) const;
    bool Update(const QString& connectionPath, const NmSettings& settings) const;
    bool AddConnection(const NmSettings& settings) const;
    bool ActivateConnection(const QString& connectionPath, const QString& devicePath) const;
    // The connectivity after NetworkManager has checked anew.
    std::optional<nm::Connectivity> CheckConnectivity() const;
    // Each of NetworkManager's permissions for the caller, "yes", "auth" or "no",
    // answered at once without asking anyone for a password.
    std::optional<QMap<QString, QString>> GetPermissions() const;

    // Asks a Wi-Fi device for a scan that also probes for each of `ssids` by name (a
    // hidden network answers only then), and waits for NetworkManager's answer, not for
    // the scan's end: true when it took the request. It refuses one while the device is
    // unavailable (its radio off, or just back) with Device.NotAllowed.
    bool RequestScan(const QString& devicePath, const QList<QByteArray>& ssids) const;
    // Asks a Wi-Fi device for a scan and returns at once. `done` is called later on the
    // calling thread, while `context` lives, with the refusal: an invalid QDBusError
    // when NetworkManager took the request.
    void RequestScan(const QString& devicePath, QObject* context,
                     std::function<void(const QDBusError&)> done);
    // A watcher, owned by `parent`, of NetworkManager's name on the bus changing owner:
    // NetworkManager leaving or coming back.
    QDBusServiceWatcher* WatchService(QObject* parent) const;

    // Calls `slot` of `receiver` for each signal `name` of `interfaceName` that
    // NetworkManager sends from `path` (empty: from any object). False when the bus is
    // gone: asked to listen then, QtDBus aborts the process.
    bool Listen(const QString& path, const QString& interfaceName, const QString& name, QObject* receiver,
                const char* slot);
    void StopListening(const QString& path, const QString& interfaceName, const QString& name,
                       QObject* receiver, const char* slot);
    // Calls `slot` of `receiver` when the bus itself goes away (its daemon ended), which
    // no NetworkManager signal tells.
    bool ListenForBusGone(QObject* receiver, const char* slot);
    void StopListeningForBusGone(QObject* receiver, const char* slot);

    // Lets QtDBus finish reporting the calls made on `bus` and delivers what it posted.
    // A program calls it before its application object ends: a failed call's report
    // (a QDBusError and a QDBusMessage) made while the program ends meets Qt's type
    // registry torn down, which warns "Trying to construct an instance of an invalid
    // type".
    static void DeliverPendingReplies(const QDBusConnection& bus = QDBusConnection::systemBus());

    // The error of the last failed call, and a one-line reason for people.
    QDBusError LastError() const { return m_lastError; }
    QString LastReason() const;
    // True when the last failed call was refused for want of rights (see
    // nm::IsPermissionDenied), not broken.
    bool LastRefused() const;

private:
    struct Request {
        QString path;
        QString interfaceName;
        QString method;
        QVariantList arguments;
        const char* signature;
        int timeoutMs = kCallTimeoutMs;
        QString service = nm::kService;
    };

    // Sends the requests, kCallsInFlight at a time, and awaits their replies: one reply
    // or error message for each request, in order. A call the bus or a bound refuses,
    // or that stays unanswered, comes back as an error message.
    std::vector<QDBusMessage> Exchange(const std::vector<Request>& requests) const;
    // The same, each reply checked for its signature, failures reported as one line
    // per kind for the whole batch; the ones that failed are none.
    std::vector<std::optional<QDBusMessage>> CallEach(const std::vector<Request>& requests) const;
    std::optional<QDBusMessage> Call(const Request& request) const;
    // The reply if it is one, of the expected signature; else none, traced.
    std::optional<QDBusMessage> Checked(const Request& request, const QDBusMessage& reply) const;
    // GetAll of one interface on each of `paths`, in their order.
    std::vector<std::optional<QVariantMap>> GetAllOf(const QStringList& paths,
                                                     const QString& interfaceName) const;
    // Cuts a list read from `what` ("devices", "access points", ...) to `limit`,
    // reporting the cut.
    void Cut(QStringList& list, qsizetype limit, const char* what) const;
    void Failed(const QString& method, const QString& path, const QDBusError& error) const;
    void Report(const QString& line) const;

    // The nearest end of the bounds in force, if any.
    std::optional<Clock::time_point> Deadline() const;
    // Reports each bound whose time is up; true when there is one.
    bool BoundReached() const;

    QDBusConnection m_bus;
    mutable QDBusError m_lastError;
    std::function<void(const QString&)> m_report;
    mutable std::vector<Bound*> m_bounds;
};
