// cmd: only "cmd /c LINE": runs LINE, split and looked for the way the restart's
// runner does it (our own folder first, then PATH, never the current directory),
// and exits with its exit status. No shell ever sees the line. The program gets our
// standard streams, so a key sent on standard input reaches it.
#include "process/ChildProcess.h"
#include "process/CommandLine.h"
#include "process/EndWithParent.h"
#include "process/ProgramSearch.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// A shell's answer when it cannot find a program (exit codes here have 8 bits).
constexpr int kNotFound = 127;

pid_t g_parent = 0;
std::atomic<pid_t> g_child{0};

// Our program cannot ask the kernel for its death signal (it is not ours), so we end
// it: a signal meant for us goes on to it. When we lead a group of our own (as the
// restart's runner starts us), it goes to the whole group, whatever the program has
// started in turn; when the signal says our parent has gone, as SIGKILL. A parent
// with several threads sends its death signal when the thread that started us ends,
// while getppid() may still name it: the group-wide signal ends the group then too.
void OnEndSignal(int signal) {
    const bool leader = getpgrp() == getpid();
    if (leader && getppid() != g_parent)
        kill(0, SIGKILL);
    if (leader)
        kill(0, signal); // ourselves included: blocked until we return
    else if (const pid_t child = g_child.load(); child > 0)
        kill(child, signal);
    raise(signal); // blocked until we return; then the default action ends us
}

// The kernel's word that our parent has gone, a signal nobody else sends us. It comes
// as the thread that started us ends; when a program with several threads is killed,
// another of its threads may still be ending then and adopt us first, so getppid()
// still names our parent: the signal itself has to say that the parent is going.
constexpr int kParentGone = SIGUSR1;

void OnParentGone(int) {
    if (getpgrp() == getpid())
        kill(0, SIGKILL);
    if (const pid_t child = g_child.load(); child > 0)
        kill(child, SIGTERM);
    signal(SIGTERM, SIG_DFL);
    raise(SIGTERM);
}

bool ForwardEndSignals() {
    struct sigaction forward {};
    forward.sa_handler = OnEndSignal;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        if (sigaction(signal, &forward, nullptr) != 0)
            return false;
    struct sigaction gone {};
    gone.sa_handler = OnParentGone;
    sigfillset(&gone.sa_mask);
    return sigaction(kParentGone, &gone, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    g_parent = getppid();
    if (!ForwardEndSignals() || !EndWithParent(kParentGone, g_parent))
        return 1;
    if (argc < 2 || strcasecmp(argv[1], "/c") != 0) {
        std::printf("Only \"cmd /c COMMAND\" is supported.\n");
        return 1;
    }
    // "cmd /c "prog arg"" hands the line as one argument; "cmd /c prog arg" as several,
    // which are taken as the arguments they already are.
    std::vector<std::string> arguments;
    if (argc == 3)
        arguments = SplitCommandLine(argv[2]);
    else
        arguments.assign(argv + 2, argv + argc);
    if (arguments.empty())
        return 0;

    const std::optional<std::string> program = FindProgram(arguments.front());
    if (!program) {
        std::printf("'%s' is not recognized as a program.\n", arguments.front().c_str());
        return kNotFound;
    }
    CChildProcess child;
    if (!child.Start(*program, arguments, CChildProcess::Streams::Inherit)) {
        std::printf("'%s' could not be started.\n", arguments.front().c_str());
        return kNotFound;
    }
    g_child.store(child.Pid());
    std::fflush(stdout);
    return child.Wait();
}
