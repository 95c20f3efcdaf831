#pragma once

#include "base/LocalWait.h"
#include "wlan/WlanApi.h"

#include <chrono>
#include <mutex>
#include <vector>

// Why the survey's wait for a scan ended.
enum class ScanWaitEnd { ScanEnded, ServiceLeft, InterfaceRemoved, TimedOut };

// The survey's wait for the end of a scan. The notification thread wakes it at once:
// when the handler has lowered g_bScanPending, when NetworkManager leaves the bus, or
// when the interface goes away. The wait is a CLocalWait: on the thread of a running Qt
// application the shown window keeps painting; elsewhere (probes, benchmarks) it is a
// plain condition wait.
class CScanWaiter {
public:
    static CScanWaiter& Instance();

    // Any thread; call after changing what the wait looks at (the scan flag).
    void WakeUp();
    // Any thread: NetworkManager's name lost its owner, or the bus went away; or it is
    // back. While it is gone every wait ends at once.
    void SetServiceLeft(bool left);
    // Any thread: a watched interface went away, or is listed again.
    void SetInterfaceRemoved(const WlanGuid& interfaceGuid, bool removed);

    // Waits until g_bScanPending is lowered, the service leaves, the interface goes
    // away, or `limit` has passed. The flag is left as it is.
    ScanWaitEnd Wait(const WlanGuid& interfaceGuid, std::chrono::milliseconds limit);

private:
    CScanWaiter() = default;
    // Called with m_lock held.
    bool HasEnded(const WlanGuid& interfaceGuid, ScanWaitEnd& end) const;

    std::mutex m_lock;
    CLocalWait m_wait;
    bool m_serviceLeft = false;
    std::vector<WlanGuid> m_removed;
};
