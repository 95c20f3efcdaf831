#pragma once

#include "nm/NmClient.h"
#include "wlan/WlanApi.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <memory>
#include <mutex>

// Lives on the notification thread with a bus connection of its own, so NetworkManager's
// signals are heard while the user-interface thread sleeps in the scan wait. Turns
// them into ACM notifications for the registered callback.
class CWlanNotifier : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    // `callbackLock` is held around every callback, so the registration can be
    // cancelled knowing no callback runs afterwards.
    explicit CWlanNotifier(std::mutex& callbackLock);

    // The following run on the notifier's thread.
    bool ConnectToBus();
    // Listens to the devices' scan and state signals; devices already watched are skipped.
    void WatchDevices(const QHash<QString, WlanGuid>& devices);
    // Asks the device for a scan; a refusal is reported as a failed scan.
    void RequestScan(const QString& devicePath, const WlanGuid& guid);
    void DisconnectFromBus();

    // Called under the callback lock.
    void SetCallback(WlanNotificationCallback callback, void* context);

private slots:
    void OnPropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                             const QStringList& invalidated);
    void OnStateChanged(uint newState, uint oldState, uint reason);
    // NetworkManager leaving or coming back, the bus going away, a device removed:
    // each ends a scan wait at once rather than after its bound.
    void OnServiceOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void OnBusDisconnected();
    void OnDeviceRemoved(const QDBusMessage& removal);

private:
    void Notify(uint32_t code, const WlanGuid& guid, const uint32_t* reason);
    WlanGuid SenderGuid() const;

    std::mutex& m_callbackLock;
    WlanNotificationCallback m_callback = nullptr;
    void* m_context = nullptr;
    QString m_connectionName;
    QDBusConnection m_bus;
    // NetworkManager over m_bus, while connected.
    std::unique_ptr<CNmClient> m_nm;
    QHash<QString, WlanGuid> m_devices;
};
