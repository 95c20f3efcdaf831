#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QEventLoop;

// The program's one way of waiting on the window's thread: for a condition, up to a
// deadline, while the thread's Qt events keep running. On the thread of a Qt
// application it turns a local event loop that takes no user input, so the window
// keeps painting and replies, signals and timers keep arriving while nothing reaches
// its controls; on any other thread (probes, benchmarks) it blocks on a condition
// variable. The deadline is kept by a precise timer: a coarse one may end a wait up
// to 5 % early.
class CLocalWait {
public:
    using Clock = std::chrono::steady_clock;

    CLocalWait() = default;
    CLocalWait(const CLocalWait&) = delete;
    CLocalWait& operator=(const CLocalWait&) = delete;

    // Any thread: what the wait looks at may have changed, so it looks again. A wake
    // that comes while the condition is being tested is not lost.
    void Wake();

    // Waits until `done()` holds or `deadline` has passed; true when it holds. `done`
    // runs on the waiting thread, before the first wait and after every wake, and
    // once more at the deadline. One thread waits on an object at a time.
    bool Until(Clock::time_point deadline, const std::function<bool()>& done);
    bool For(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        return Until(Clock::now() + limit, done);
    }

    // Lets the time pass, the window painting meanwhile.
    static void Pause(std::chrono::milliseconds duration);

    // True on the thread of a running Qt application object, where waits turn the
    // event loop.
    static bool OnApplicationThread();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    QEventLoop* m_loop = nullptr;
    bool m_woken = false;
};
