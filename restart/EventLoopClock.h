#pragma once

#include "restart/PauseClock.h"

// Pauses inside a local event loop that takes no user input, so the window keeps
// painting (and the progress bar can be seen moving) while nothing reaches its
// controls. Without a running Qt application it simply sleeps.
class CEventLoopClock : public IPauseClock {
public:
    void Pause(int milliseconds) override;
};
