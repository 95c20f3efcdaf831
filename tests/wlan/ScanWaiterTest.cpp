// The survey's wait for a scan, woken from another thread as the notification
// thread does, with and without a running Qt application on the waiting thread.
#include "wlan/ScanWaiter.h"
#include "wlan/ScanNotification.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

WlanGuid Guid(uint8_t first) {
    WlanGuid guid;
    guid.bytes[0] = first;
    return guid;
}

struct Case {
    const char* name;
    std::function<void()> fromAnotherThread; // what the notification thread reports
    ScanWaitEnd expected;
};

// A wait long enough that ending by its bound would show as the wrong end.
constexpr auto kLongWait = 60s;

std::vector<Case> Cases() {
    return {
        {"the scan ends",
         [] {
             g_bScanPending.store(false, std::memory_order_release);
             CScanWaiter::Instance().WakeUp();
         },
         ScanWaitEnd::ScanEnded},
        {"NetworkManager leaves", [] { CScanWaiter::Instance().SetServiceLeft(true); },
         ScanWaitEnd::ServiceLeft},
        {"the interface goes away", [] { CScanWaiter::Instance().SetInterfaceRemoved(Guid(1), true); },
         ScanWaitEnd::InterfaceRemoved},
    };
}

void Reset() {
    CScanWaiter::Instance().SetServiceLeft(false);
    CScanWaiter::Instance().SetInterfaceRemoved(Guid(1), false);
    CScanWaiter::Instance().SetInterfaceRemoved(Guid(2), false);
    g_bScanPending.store(true, std::memory_order_release);
}

void ExpectEachWayEndsTheWait() {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Reset();
        std::thread notifier([&] {
            std::this_thread::sleep_for(50ms);
            c.fromAnotherThread();
        });
        const auto start = std::chrono::steady_clock::now();
        const ScanWaitEnd end = CScanWaiter::Instance().Wait(Guid(1), kLongWait);
        notifier.join();
        EXPECT_EQ(end, c.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLongWait / 2);
    }
    Reset();
}

} // namespace

TEST(ScanWaiter, EachWayOfEndingWakesAPlainWait) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ExpectEachWayEndsTheWait();
}

TEST(ScanWaiter, EachWayOfEndingWakesTheEventLoopWait) {
    int argc = 1;
    char name[] = "wlan_unit_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    ExpectEachWayEndsTheWait();
}

TEST(ScanWaiter, TheEventLoopWaitKeepsOtherEventsRunning) {
    int argc = 1;
    char name[] = "wlan_unit_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    Reset();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The window's painting stands in here: it runs while the scan is awaited, and
        // the scan's end may come from this thread too.
        if (++ticks == 5) {
            g_bScanPending.store(false, std::memory_order_release);
            CScanWaiter::Instance().WakeUp();
        }
    });
    ticker.start(10);
    EXPECT_EQ(CScanWaiter::Instance().Wait(Guid(1), kLongWait), ScanWaitEnd::ScanEnded);
    EXPECT_GE(ticks, 5);
    Reset();
}

TEST(ScanWaiter, AnotherInterfaceGoingAwayDoesNotEndTheWaitButTheBoundDoes) {
    for (const bool withApplication : {false, true}) {
        SCOPED_TRACE(withApplication ? "event loop" : "plain");
        int argc = 1;
        char name[] = "wlan_unit_test";
        char* argv[] = {name, nullptr};
        std::unique_ptr<QCoreApplication> application;
        if (withApplication)
            application = std::make_unique<QCoreApplication>(argc, argv);
        Reset();
        CScanWaiter::Instance().SetInterfaceRemoved(Guid(2), true);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(CScanWaiter::Instance().Wait(Guid(1), 300ms), ScanWaitEnd::TimedOut);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        EXPECT_TRUE(g_bScanPending.load()) << "the wait leaves the flag to its caller";
        Reset();
    }
    g_bScanPending.store(false);
}

TEST(ScanWaiter, AnEndReportedBeforeTheWaitEndsItAtOnce) {
    Reset();
    CScanWaiter::Instance().SetServiceLeft(true);
    EXPECT_EQ(CScanWaiter::Instance().Wait(Guid(1), kLongWait), ScanWaitEnd::ServiceLeft);
    Reset();
    g_bScanPending.store(false, std::memory_order_release);
    EXPECT_EQ(CScanWaiter::Instance().Wait(Guid(1), kLongWait), ScanWaitEnd::ScanEnded);
}
