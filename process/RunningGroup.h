#pragma once

#include <sys/types.h>

// The process group of the hidden command running now. A command that outlived the
// program would go on changing the network with nobody to report to, so the group is
// ended with the program: on a normal exit, and on SIGTERM, SIGINT or SIGHUP, which
// would otherwise end us and leave it behind. Where a signal already has a handler of
// someone else's, that handler is left alone.
class CRunningGroup {
public:
    // group: the id of a group led by a child of ours that is not yet collected.
    static void Enter(pid_t group);
    static void Leave();

private:
    static void InstallOnce();
    static void EndNow();
    static void OnEndSignal(int signal);
};
