#include "base/LocalWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

bool CLocalWait::OnApplicationThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && application->thread() == QThread::currentThread();
}

void CLocalWait::Wake() {
    const std::lock_guard<std::mutex> guard(m_lock);
    m_woken = true;
    m_changed.notify_all();
    // Posted under the lock, so the loop cannot be gone before the call reaches it;
    // a loop that is gone takes its pending calls with it.
    if (m_loop != nullptr)
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

bool CLocalWait::Until(Clock::time_point deadline, const std::function<bool()>& done) {
    const bool eventLoop = OnApplicationThread();
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_woken = false;
        }
        // Not under the lock: the condition may take locks of its own, and a wake
        // meanwhile is kept in m_woken.
        if (done())
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return done();

        std::unique_lock<std::mutex> lock(m_lock);
        if (m_woken)
            continue;
        if (!eventLoop) {
            m_changed.wait_until(lock, deadline, [this] { return m_woken; });
            continue;
        }
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(left);
        m_loop = &loop;
        lock.unlock();
        // A wake posted since the test above is still queued, so it ends this round.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        m_loop = nullptr;
    }
}

void CLocalWait::Pause(std::chrono::milliseconds duration) {
    CLocalWait wait;
    wait.Until(Clock::now() + duration, [] { return false; });
}
