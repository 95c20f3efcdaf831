#include "process/RunningGroup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace {

// Read in a signal handler: a lock-free atomic is all such a handler may touch.
std::atomic<pid_t> g_group{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

} // namespace

void CRunningGroup::Enter(pid_t group) {
    InstallOnce();
    g_group.store(group);
}

void CRunningGroup::Leave() {
    g_group.store(0);
}

void CRunningGroup::InstallOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        std::atexit(EndNow);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction ending {};
            ending.sa_handler = OnEndSignal;
            sigemptyset(&ending.sa_mask);
            // Back to the default at once, so the signal, raised again, ends us as before.
            ending.sa_flags = SA_RESETHAND;
            sigaction(signal, &ending, nullptr);
        }
    });
}

// Async-signal-safe. SIGKILL: the program is going away and will not wait for the
// command to finish tidying up; the stand-ins have nothing to tidy.
void CRunningGroup::EndNow() {
    const pid_t group = g_group.exchange(0);
    if (group > 0)
        kill(-group, SIGKILL);
}

void CRunningGroup::OnEndSignal(int signal) {
    EndNow();
    // Still blocked while we are in here; delivered with the default action on return.
    raise(signal);
}
