#pragma once

#include "nm/NmTypes.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <optional>
#include <vector>

// The one client of NetworkManager's D-Bus API, for the inventory and the network
// command stand-ins alike: synchronous calls, each bounded by a timeout, each reply's
// signature checked before it is read. A failed call (an error, a timeout, a reply of
// another shape) gives none or false, leaves its reason in LastError() and prints the
// method, the object path and the error name on standard error. Usable from any
// thread that owns `bus`.
class CNmClient {
public:
    // A single object's call; a bulk read of every object may take longer.
    static constexpr int kCallTimeoutMs = 4000;
    static constexpr int kBulkTimeoutMs = 15000;

    explicit CNmClient(const QDBusConnection& bus);

    // True when the bus is connected and NetworkManager's name has an owner.
    bool IsServiceRunning() const;

    // Every object NetworkManager exports, with all properties, in one call.
    std::optional<NmManagedObjects> GetManagedObjects() const;
    // All properties of one interface of one object.
    std::optional<QVariantMap> GetAll(const QString& path, const QString& interfaceName) const;
    // The manager, the settings service, the Wi-Fi devices and their active connections,
    // in the shape of GetManagedObjects but without the access points: a few small calls
    // where the whole object tree is not needed.
    std::optional<NmManagedObjects> GetDevicesAndSettings() const;
    // A saved connection's settings without secrets.
    std::optional<NmSettings> GetSettings(const QString& connectionPath) const;
    // The secrets of one setting, e.g. {"802-11-wireless-security": {"psk": ...}}; {} when
    // it holds none.
    std::optional<NmSettings> GetSecrets(const QString& connectionPath, const QString& settingName) const;
    // The saved connections' paths, in NetworkManager's order.
    std::optional<QStringList> ListConnections() const;

    struct WifiDevice {
        QString path;
        QString interfaceName;
    };
    // The Wi-Fi devices in NetworkManager's order; a device it cannot read is left out.
    std::optional<std::vector<WifiDevice>> WifiDevices() const;
    std::optional<uint> DeviceState(const QString& devicePath) const;

    bool SetWirelessEnabled(bool enabled) const;
    // Succeeds too when the device had nothing to disconnect.
    bool Disconnect(const QString& devicePath) const;
    bool Update(const QString& connectionPath, const NmSettings& settings) const;
    bool AddConnection(const NmSettings& settings) const;
    bool ActivateConnection(const QString& connectionPath, const QString& devicePath) const;
    // NMConnectivityState after NetworkManager has checked anew.
    std::optional<uint> CheckConnectivity() const;
    // Each of NetworkManager's permissions for the caller, "yes", "auth" or "no",
    // answered at once without asking anyone for a password.
    std::optional<QMap<QString, QString>> GetPermissions() const;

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
    // The reply when it came in time with exactly `signature`; none otherwise.
    std::optional<QDBusMessage> Call(const QString& path, const QString& interfaceName, const QString& method,
                                     const QVariantList& arguments, const char* signature,
                                     int timeoutMs = kCallTimeoutMs) const;
    // The reply if it is one, of the expected signature; else none, reported.
    std::optional<QDBusMessage> Checked(const QString& path, const QString& method, const QDBusMessage& reply,
                                        const char* signature) const;
    std::optional<NmSettings> CallForSettings(const QString& path, const QString& method,
                                              const QVariantList& arguments) const;
    void Failed(const QString& method, const QString& path, const QDBusError& error) const;

    QDBusConnection m_bus;
    mutable QDBusError m_lastError;
};
