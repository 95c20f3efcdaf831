#pragma once

#include "wlan/WlanApi.h"

#include <atomic>

// Raised by the survey before each scan request, lowered by OnWlanNotification when the
// scan completes or fails. Lowered with release, tested with acquire; each lowering
// wakes the survey's wait (CScanWaiter) at once.
extern std::atomic<bool> g_bScanPending;

// The ACM notification handler, called on the wireless service's notification thread.
// It relies on the locale set once at start-up, never switching it from this thread.
void OnWlanNotification(const WlanNotificationData* data, void* context);
