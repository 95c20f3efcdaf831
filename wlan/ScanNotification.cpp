#include "wlan/ScanNotification.h"

#include "log/Log.h"
#include "wlan/ScanWaiter.h"

#include <QString>
#include <cstring>

std::atomic<bool> g_bScanPending{false};

namespace {

void LogLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(g_logStreamLock);
    g_logStream << text << std::endl;
    FlushLogStream();
}

} // namespace

void OnWlanNotification(const WlanNotificationData* data, void* context) {
    (void)context;
    if (data == nullptr || data->notificationSource != kWlanNotificationSourceAcm)
        return;

    const char* name = "Unknown:";
    switch (data->notificationCode) {
    case kAcmScanComplete:
        g_bScanPending.store(false, std::memory_order_release);
        CScanWaiter::Instance().WakeUp();
        name = "wlan_notification_acm_scan_complete";
        break;
    case kAcmScanFail: {
        uint32_t reason = 0;
        if (data->data != nullptr && data->dataSize >= sizeof reason)
            std::memcpy(&reason, data->data, sizeof reason);
        if (reason != 0) {
            g_bScanPending.store(false, std::memory_order_release);
            CScanWaiter::Instance().WakeUp();
            char16_t text[1024] = {};
            WlanReasonCodeToString(reason, 1024, text, nullptr);
            LogLine("ScanFailed Reason: " + QString::fromUtf16(text).toStdString());
        }
        name = "wlan_notification_acm_scan_fail";
        break;
    }
    case kAcmScanListRefresh:
        name = "wlan_notification_acm_scan_list_refresh";
        break;
    default:
        break;
    }
    LogLine(name);
}
