#include "store/CallerWait.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

std::mutex g_waiterLock;
std::optional<CryptoRegWaiter> g_waiter;

// What the worker and the waiting thread share; the worker's last act is to set done.
struct Errand {
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<bool> done{false};
};

int32_t ErrandDone(void* errand) {
    return static_cast<Errand*>(errand)->done.load(std::memory_order_acquire) ? 1 : 0;
}

} // namespace

void SetCallerWaiter(const CryptoRegWaiter* waiter) {
    const std::lock_guard<std::mutex> guard(g_waiterLock);
    if (waiter && waiter->wait && waiter->wake)
        g_waiter = *waiter;
    else
        g_waiter.reset();
}

void RunWhileCallerWaits(const std::function<void()>& work) {
    std::optional<CryptoRegWaiter> waiter;
    {
        const std::lock_guard<std::mutex> guard(g_waiterLock);
        waiter = g_waiter;
    }
    Errand errand;
    std::thread worker([&] {
        work();
        {
            const std::lock_guard<std::mutex> guard(errand.lock);
            errand.done.store(true, std::memory_order_release);
        }
        errand.finished.notify_all();
        if (waiter)
            waiter->wake(waiter->context);
    });
    if (waiter) {
        // A waiter that returns early (its own limit) is asked again: the work is
        // bounded by its own deadlines, and the worker uses this frame until it ends.
        while (!ErrandDone(&errand))
            waiter->wait(waiter->context, &ErrandDone, &errand);
    } else {
        std::unique_lock<std::mutex> lock(errand.lock);
        errand.finished.wait(lock, [&] { return errand.done.load(std::memory_order_acquire); });
    }
    worker.join();
}
