#include "wlan/ScanWaiter.h"

#include "wlan/ScanNotification.h"

#include <algorithm>

CScanWaiter& CScanWaiter::Instance() {
    // Never destroyed: the notification thread may still report while the process ends.
    static auto* waiter = new CScanWaiter();
    return *waiter;
}

void CScanWaiter::WakeUp() {
    m_wait.Wake();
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
    ScanWaitEnd end = ScanWaitEnd::TimedOut;
    const bool ended = m_wait.For(limit, [&] {
        const std::lock_guard<std::mutex> guard(m_lock);
        return HasEnded(interfaceGuid, end);
    });
    return ended ? end : ScanWaitEnd::TimedOut;
}
