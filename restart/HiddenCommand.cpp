#include "restart/HiddenCommand.h"

#include "log/Log.h"
#include "restart/ChildProcess.h"
#include "restart/CommandLine.h"
#include "restart/ProgramSearch.h"
#include "restart/Wipe.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool OnEventLoopThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

// Waits for the child inside a local event loop. A pidfd turns readable when the
// child ends; where the kernel offers none, a short poll does the same job.
int WaitPainting(CChildProcess& child) {
    QEventLoop loop;
    int exitCode = -1;
    const auto check = [&] {
        if (child.TryWait(exitCode))
            loop.quit();
    };

    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.Pid(), 0));
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer poll;
    if (pidfd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, check);
    } else {
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        poll.start(5);
    }
    if (!child.TryWait(exitCode))
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    notifier.reset();
    if (pidfd >= 0)
        close(pidfd);
    return exitCode;
}

// standardInput: null for /dev/null. Both strings are wiped.
int Run(std::string& commandLine, std::string* standardInput) {
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    WipeString(commandLine);

    int created = 0;
    int exitCode = -1;
    if (!arguments.empty()) {
        if (const std::optional<std::string> program = FindProgram(arguments.front())) {
            CChildProcess child;
            const CChildProcess::Streams streams =
                standardInput ? CChildProcess::Streams::Input : CChildProcess::Streams::Null;
            const bool started =
                child.Start(*program, arguments, streams,
                            standardInput ? std::string_view(*standardInput) : std::string_view());
            // Once in the pipe the secret needs no copy of ours while the child runs.
            if (standardInput)
                WipeString(*standardInput);
            if (started) {
                created = 1;
                exitCode = OnEventLoopThread() ? WaitPainting(child) : child.Wait();
            }
        }
    }
    WipeStrings(arguments);

    LogInfo("Return=%d, dwExitCode=%d\n", created, exitCode);
    return created;
}

} // namespace

int RunHiddenCommand(std::string commandLine) {
    return Run(commandLine, nullptr);
}

int RunHiddenCommand(std::string commandLine, std::string standardInput) {
    const int created = Run(commandLine, &standardInput);
    WipeString(standardInput);
    return created;
}
