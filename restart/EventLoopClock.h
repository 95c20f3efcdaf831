#pragma once

#include "restart/PauseClock.h"

// Pauses in a CLocalWait: the window keeps painting (and the progress bar can be seen
// moving) while nothing reaches its controls. Without a running Qt application it
// simply sleeps.
class CEventLoopClock : public IPauseClock {
public:
    void Pause(int milliseconds) override;
};
