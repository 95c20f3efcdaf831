#include "wlan/WlanNotificationThread.h"

#include "wlan/WlanNotifier.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

namespace {

std::mutex g_runningLock;
std::vector<CWlanNotificationThread*> g_running;

// The client handle is never closed, so its thread would outlive the application
// object; end every such thread while Qt is still whole.
void StopRunningThreads() {
    std::vector<CWlanNotificationThread*> running;
    {
        std::lock_guard<std::mutex> guard(g_runningLock);
        running.swap(g_running);
    }
    for (CWlanNotificationThread* thread : running)
        thread->Stop();
}

} // namespace

CWlanNotificationThread::CWlanNotificationThread() {
    m_thread.setObjectName(QStringLiteral("wlan-notifications"));
}

CWlanNotificationThread::~CWlanNotificationThread() {
    Stop();
    std::lock_guard<std::mutex> guard(g_runningLock);
    g_running.erase(std::remove(g_running.begin(), g_running.end(), this), g_running.end());
}

bool CWlanNotificationThread::Start() {
    m_notifier = new CWlanNotifier(m_callbackLock);
    m_notifier->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_notifier, &QObject::deleteLater);
    m_thread.start();
    {
        static std::once_flag postRoutine;
        std::call_once(postRoutine, [] { qAddPostRoutine(StopRunningThreads); });
        std::lock_guard<std::mutex> guard(g_runningLock);
        g_running.push_back(this);
    }
    bool connected = false;
    QMetaObject::invokeMethod(
        m_notifier, [this, &connected] { connected = m_notifier->ConnectToBus(); },
        Qt::BlockingQueuedConnection);
    return connected;
}

void CWlanNotificationThread::Register(WlanNotificationCallback callback, void* context,
                                       const QHash<QString, WlanGuid>& devices) {
    if (m_notifier == nullptr || !m_thread.isRunning())
        return;
    if (callback != nullptr)
        QMetaObject::invokeMethod(
            m_notifier, [this, devices] { m_notifier->WatchDevices(devices); }, Qt::BlockingQueuedConnection);
    std::lock_guard<std::mutex> guard(m_callbackLock);
    m_notifier->SetCallback(callback, context);
}

void CWlanNotificationThread::RequestScan(const QString& devicePath, const WlanGuid& guid) {
    if (m_notifier == nullptr || !m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_notifier, [this, devicePath, guid] { m_notifier->RequestScan(devicePath, guid); },
        Qt::QueuedConnection);
}

void CWlanNotificationThread::Stop() {
    if (m_notifier == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(m_callbackLock);
        m_notifier->SetCallback(nullptr, nullptr);
    }
    if (m_thread.isRunning()) {
        QMetaObject::invokeMethod(
            m_notifier, [this] { m_notifier->DisconnectFromBus(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    m_notifier = nullptr;
}
