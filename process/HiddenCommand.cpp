#include "process/HiddenCommand.h"

#include "base/EscapeText.h"
#include "base/Wipe.h"
#include "log/Log.h"
#include "process/ChildProcess.h"
#include "process/CommandLine.h"
#include "process/OutputTail.h"
#include "process/ProgramSearch.h"
#include "process/RunningGroup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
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

bool OnEventLoopThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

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

// The same inside a local event loop that excludes user input, so the window keeps
// painting while nothing reaches its controls.
bool WaitPainting(const CChildProcess& child, int pidfd, Clock::time_point deadline) {
    if (child.HasExited())
        return true;
    if (MillisecondsUntil(deadline) == 0)
        return false;
    QEventLoop loop;
    const auto check = [&] {
        if (child.HasExited())
            loop.quit();
    };
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer poll;
    if (pidfd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, check);
    } else {
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        poll.start(5);
    }
    QTimer limit;
    limit.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the command would be stopped before
    // its time was up.
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(MillisecondsUntil(deadline));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return child.HasExited();
}

// Waits for the child within the command time limit; past it, the child's whole group
// is asked to end, then made to. Returns the exit code; stopped tells whether the
// limit was reached.
int WaitWithinLimit(CChildProcess& child, bool& stopped, std::chrono::seconds timeLimit) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.Pid(), 0));
    const bool painting = OnEventLoopThread();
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
                result.output = output.Finish(kOutputGrace);
                // The secret is kept until here only to make sure the log never shows it.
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
    return Run(commandLine, &standardInput, kCommandTimeLimit).created;
}

HiddenCommandResult RunHiddenCommandFor(std::string commandLine, std::optional<std::string> standardInput,
                                        std::chrono::seconds timeLimit) {
    HiddenCommandResult result = Run(commandLine, standardInput ? &*standardInput : nullptr, timeLimit);
    if (standardInput)
        WipeString(*standardInput);
    return result;
}
