#include "process/ChildProcess.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// posix_spawn's own objects, released on every path out of Start.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// The read end of a pipe that already holds all of a child's input, its write end
// closed, so the child sees the end of the input once it has read it all.
class InputPipe {
public:
    InputPipe() = default;
    ~InputPipe() {
        if (readEnd >= 0)
            close(readEnd);
    }
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    bool Fill(std::string_view input) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        readEnd = ends[0];
        const int writeEnd = ends[1];
        // Make room for the whole input at once; a write that would still block fails
        // instead, so we never hang on a full pipe.
        const int capacity = fcntl(writeEnd, F_GETPIPE_SZ);
        const bool fits =
            capacity >= 0 && (input.size() <= static_cast<size_t>(capacity) ||
                              (input.size() <= static_cast<size_t>(INT_MAX) &&
                               fcntl(writeEnd, F_SETPIPE_SZ, static_cast<int>(input.size())) >= 0));
        bool written = fits && fcntl(writeEnd, F_SETFL, O_NONBLOCK) == 0;
        size_t done = 0;
        while (written && done < input.size()) {
            const ssize_t count = write(writeEnd, input.data() + done, input.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            written = count > 0;
            if (written)
                done += static_cast<size_t>(count);
        }
        close(writeEnd);
        return written;
    }

    int readEnd = -1;
};

} // namespace

CChildProcess::~CChildProcess() {
    if (m_pid > 0 && !m_ended)
        Wait();
}

bool CChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                          Streams streams, std::string_view input, Group group, int outputFd) {
    if (m_pid > 0 || arguments.empty())
        return false;

    // Filled while we still hold the read end, so no write can raise SIGPIPE.
    InputPipe inputPipe;
    if (streams == Streams::Input && !inputPipe.Fill(input))
        return false;

    SpawnSetup setup;
    if (streams == Streams::Input)
        posix_spawn_file_actions_adddup2(&setup.actions, inputPipe.readEnd, STDIN_FILENO);
    if (streams == Streams::Null)
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (streams != Streams::Inherit && outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDERR_FILENO);
    } else if (streams != Streams::Inherit) {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The log file and anything else we hold open stay with us.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    // Our own signal handling (blocked or ignored signals) must not leak into the child.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group == Group::Own) {
        posix_spawnattr_setpgroup(&setup.attributes, 0); // a group named after the child
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&setup.attributes, flags);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return false;
    m_pid = pid;
    m_ownGroup = group == Group::Own;
    m_ended = false;
    return true;
}

bool CChildProcess::HasExited() const {
    if (m_pid <= 0 || m_ended)
        return m_ended;
    siginfo_t info{};
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    // No such child any more counts as ended: there is nothing left to wait for.
    return result < 0 || info.si_pid == m_pid;
}

void CChildProcess::SignalGroup(int signal) const {
    if (m_pid > 0 && m_ownGroup && !m_ended)
        kill(-m_pid, signal);
}

int CChildProcess::Wait() {
    if (m_pid <= 0 || m_ended)
        return m_exitCode;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(m_pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    m_ended = true;
    m_exitCode = result == m_pid ? ExitCodeFromStatus(status) : -1;
    return m_exitCode;
}

bool CChildProcess::TryWait(int& exitCode) {
    if (m_pid <= 0)
        return false;
    if (!m_ended) {
        int status = 0;
        const pid_t result = waitpid(m_pid, &status, WNOHANG);
        if (result == 0 || (result < 0 && errno == EINTR))
            return false;
        m_ended = true;
        m_exitCode = result == m_pid ? ExitCodeFromStatus(status) : -1;
    }
    exitCode = m_exitCode;
    return true;
}

int CChildProcess::ExitCodeFromStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}
