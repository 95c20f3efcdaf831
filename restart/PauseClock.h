#pragma once

// Pauses the restart sequence between its commands.
class IPauseClock {
public:
    virtual ~IPauseClock() = default;
    virtual void Pause(int milliseconds) = 0;
};
