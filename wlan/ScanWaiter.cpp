#include "wlan/ScanWaiter.h"

#include "wlan/ScanNotification.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>

CScanWaiter& CScanWaiter::Instance() {
    // Never destroyed: the notification thread may still report while the process ends.
    static auto* waiter = new CScanWaiter();
    return *waiter;
}

void CScanWaiter::WakeUp() {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_changed.notify_all();
    // Posted under the lock, so the loop cannot be gone before the call reaches it;
    // a loop that is gone takes its pending calls with it.
    if (m_loop != nullptr)
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

void CScanWaiter::SetServiceLeft(bool left) {
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_serviceLeft = left;
    }
    WakeUp();
}

void CScanWaiter::SetInterfaceRemoved(const WlanGuid& interfaceGuid, bool removed) {
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto found = std::find(m_removed.begin(), m_removed.end(), interfaceGuid);
        if (removed && found == m_removed.end())
            m_removed.push_back(interfaceGuid);
        else if (!removed && found != m_removed.end())
            m_removed.erase(found);
    }
    WakeUp();
}

bool CScanWaiter::HasEnded(const WlanGuid& interfaceGuid, ScanWaitEnd& end) const {
    // NetworkManager gone or the interface gone outweighs a scan's end: the list
    // cannot be read either way, and the log should say why.
    if (m_serviceLeft) {
        end = ScanWaitEnd::ServiceLeft;
        return true;
    }
    if (std::find(m_removed.begin(), m_removed.end(), interfaceGuid) != m_removed.end()) {
        end = ScanWaitEnd::InterfaceRemoved;
        return true;
    }
    if (!g_bScanPending.load(std::memory_order_acquire)) {
        end = ScanWaitEnd::ScanEnded;
        return true;
    }
    return false;
}

ScanWaitEnd CScanWaiter::Wait(const WlanGuid& interfaceGuid, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    ScanWaitEnd end = ScanWaitEnd::TimedOut;
    std::unique_lock<std::mutex> lock(m_lock);

    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || application->thread() != QThread::currentThread()) {
        if (m_changed.wait_until(lock, deadline, [&] { return HasEnded(interfaceGuid, end); }))
            return end;
        return ScanWaitEnd::TimedOut;
    }

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_loop = &loop;
    while (!HasEnded(interfaceGuid, end)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            end = ScanWaitEnd::TimedOut;
            break;
        }
        timeout.start(left);
        lock.unlock();
        // A wake-up posted since the test above is still queued, so it ends this round.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
    }
    m_loop = nullptr;
    return end;
}
