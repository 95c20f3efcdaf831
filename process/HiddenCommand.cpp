#include "process/HiddenCommand.h"

#include "base/EscapeText.h"
#include "base/LocalWait.h"
#include "base/Wipe.h"
#include "log/Log.h"
#include "process/ChildProcess.h"
#include "process/CommandLine.h"
#include "process/OutputTail.h"
#include "process/ProgramSearch.h"
#include "process/RunningGroup.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// Blocks until the child has ended or the deadline has passed; true when it ended. A
// pidfd turns readable when the child ends; where the kernel offers none, a short poll
// does the same job.
bool WaitBlocking(const CChildProcess& child, int pidfd, Clock::time_point deadline) {
    while (!child.HasExited()) {
        const int left = MillisecondsUntil(deadline);
        if (left == 0)
            return false;
        if (pidfd >= 0) {
            pollfd ended{pidfd, POLLIN, 0};
            poll(&ended, 1, left);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
        }
    }
    return true;
}

// The same in a CLocalWait, so the window keeps painting while nothing reaches its
// controls.
bool WaitPainting(const CChildProcess& child, int pidfd, Clock::time_point deadline) {
    CLocalWait wait;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer poll;
    if (pidfd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [&wait] { wait.Wake(); });
    } else {
        QObject::connect(&poll, &QTimer::timeout, [&wait] { wait.Wake(); });
        poll.start(5);
    }
    return wait.Until(deadline, [&child] { return child.HasExited(); });
}

// Waits for the child within the command time limit; past it, the child's whole group
// is asked to end, then made to. Returns the exit code; stopped tells whether the
// limit was reached.
int WaitWithinLimit(CChildProcess& child, bool& stopped, std::chrono::seconds timeLimit) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.Pid(), 0));
    const bool painting = CLocalWait::OnApplicationThread();
    const auto waitUntil = [&](Clock::time_point deadline) {
        return painting ? WaitPainting(child, pidfd, deadline) : WaitBlocking(child, pidfd, deadline);
    };
    CRunningGroup::Enter(child.Pid());
    stopped = !waitUntil(Clock::now() + timeLimit);
    if (stopped) {
        child.SignalGroup(SIGTERM);
        waitUntil(Clock::now() + kCommandStopGrace);
        // Whatever is left of the group ends now, also what ignored the request. The
        // child is not collected yet, so its id still names this group alone.
        child.SignalGroup(SIGKILL);
    }
    // Once the child is collected its id may be reused; a signal must not reach that.
    CRunningGroup::Leave();
    const int exitCode = child.Wait();
    if (pidfd >= 0)
        close(pidfd);
    return exitCode;
}

// How long the output may go on after the child has ended: what it started may still
// hold the pipe.
constexpr std::chrono::milliseconds kOutputGrace{500};

// Every occurrence of the (escaped) secret in the line as asterisks.
void MaskSecret(std::string& line, const std::string& secret) {
    if (secret.empty())
        return;
    std::string escaped = EscapeText(secret);
    for (size_t at = line.find(escaped); at != std::string::npos; at = line.find(escaped, at))
        line.replace(at, escaped.size(), std::string(escaped.size(), '*'));
    WipeString(escaped);
}

// standardInput: null for /dev/null. Both strings are wiped.
HiddenCommandResult Run(std::string& commandLine, std::string* standardInput,
                        std::chrono::seconds timeLimit) {
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    WipeString(commandLine);

    HiddenCommandResult result;
    bool stopped = false;
    bool inputUnasked = false;
    if (!arguments.empty()) {
        if (const std::optional<std::string> program = FindProgram(arguments.front())) {
            CChildProcess child;
            COutputTail output;
            const CChildProcess::Streams streams =
                standardInput ? CChildProcess::Streams::Input : CChildProcess::Streams::Null;
            const bool started =
                child.Start(*program, arguments, streams,
                            standardInput ? std::string_view(*standardInput) : std::string_view(),
                            CChildProcess::Group::Own, output.WriteEnd());
            output.CloseWriteEnd();
            if (started) {
                result.created = 1;
                result.exitCode = WaitWithinLimit(child, stopped, timeLimit);
                inputUnasked = standardInput && !child.InputHandedOver();
                result.output = output.Finish(kOutputGrace);
                // Our copy of the secret is kept until here only to make sure the log
                // never shows it; the child's hand-over wiped its own.
                if (standardInput)
                    MaskSecret(result.output, *standardInput);
            }
        }
    }
    if (standardInput)
        WipeString(*standardInput);
    WipeStrings(arguments);

    if (stopped)
        LogErrorEntry("The command did not end within %d seconds and was stopped\n",
                      static_cast<int>(timeLimit.count()));
    if (inputUnasked)
        LogErrorEntry("The command did not ask for its standard input, or did not take all of it\n");
    LogInfo("Return=%d, dwExitCode=%d\n", result.created, result.exitCode);
    if (!result.output.empty())
        LogInfo("Output: %s\n", result.output.c_str());
    return result;
}

} // namespace

int RunHiddenCommand(std::string commandLine) {
    return Run(commandLine, nullptr, kCommandTimeLimit).created;
}

int RunHiddenCommand(std::string commandLine, std::string standardInput) {
    int exitCode = -1;
    return RunHiddenCommand(std::move(commandLine), std::move(standardInput), exitCode);
}

int RunHiddenCommand(std::string commandLine, int& exitCode) {
    const HiddenCommandResult result = Run(commandLine, nullptr, kCommandTimeLimit);
    exitCode = result.exitCode;
    return result.created;
}

int RunHiddenCommand(std::string commandLine, std::string standardInput, int& exitCode) {
    const HiddenCommandResult result = Run(commandLine, &standardInput, kCommandTimeLimit);
    WipeString(standardInput);
    exitCode = result.exitCode;
    return result.created;
}

HiddenCommandResult RunHiddenCommandFor(std::string commandLine, std::optional<std::string> standardInput,
                                        std::chrono::seconds timeLimit) {
    HiddenCommandResult result = Run(commandLine, standardInput ? &*standardInput : nullptr, timeLimit);
    if (standardInput)
        WipeString(*standardInput);
    return result;
}
