#pragma once

#include "wlan/WlanApi.h"

#include <QHash>
#include <QString>
#include <QThread>
#include <mutex>

class CWlanNotifier;

// The wireless service's notification thread: an event loop with its own bus
// connection, from registration until cancellation calling back into the program.
// It stops when the application object goes away.
class CWlanNotificationThread {
public:
    CWlanNotificationThread();
    ~CWlanNotificationThread();

    // False when the thread could not reach the system bus.
    bool Start();
    // Sets the callback (none cancels) and listens to the given devices. When it
    // returns after a cancellation, no callback runs any more.
    void Register(WlanNotificationCallback callback, void* context, const QHash<QString, WlanGuid>& devices);
    // Returns at once; the result arrives as a notification.
    void RequestScan(const QString& devicePath, const WlanGuid& guid);
    void Stop();

    CWlanNotificationThread(const CWlanNotificationThread&) = delete;
    CWlanNotificationThread& operator=(const CWlanNotificationThread&) = delete;

private:
    std::mutex m_callbackLock;
    QThread m_thread;
    CWlanNotifier* m_notifier = nullptr;
};
