#include "restart/EventLoopClock.h"

#include "base/LocalWait.h"

void CEventLoopClock::Pause(int milliseconds) {
    CLocalWait::Pause(std::chrono::milliseconds(milliseconds));
}
