#include "process/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

// A descriptor closed on every path out.
class Descriptor {
public:
    explicit Descriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_descriptor; }
    int Release() { return std::exchange(m_descriptor, -1); }
    void Reset(int descriptor = -1) {
        if (m_descriptor >= 0)
            close(m_descriptor);
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

} // namespace

// Hands a child its input over our end of its standard-input socket, on a thread of
// its own so that the caller's wait for the child goes on meanwhile: waits for the
// child's one-byte request, writes the input as the child reads it, and ends the
// input. Stops at once when the child closes its end or Stop is called.
class CInputHandOver {
public:
    CInputHandOver(int socket, std::string_view input) : m_socket(socket), m_input(input) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            m_stopRead.Reset(ends[0]);
            m_stopWrite.Reset(ends[1]);
        }
        m_thread = std::thread([this] {
            m_done = HandOver();
            explicit_bzero(m_input.data(), m_input.size());
        });
    }
    ~CInputHandOver() {
        Stop();
        explicit_bzero(m_input.data(), m_input.size());
    }
    CInputHandOver(const CInputHandOver&) = delete;
    CInputHandOver& operator=(const CInputHandOver&) = delete;

    void Stop() {
        if (!m_thread.joinable())
            return;
        const char stop = 0;
        while (write(m_stopWrite.Get(), &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
        m_socket.Reset();
    }
    // Only once stopped.
    bool Done() const { return !m_thread.joinable() && m_done; }

private:
    // Waits until the socket is ready for events, or Stop is called; false then.
    bool WaitFor(short events) {
        pollfd watched[2] = {{m_socket.Get(), events, 0}, {m_stopRead.Get(), POLLIN, 0}};
        while (poll(watched, 2, -1) < 0) {
            if (errno != EINTR)
                return false;
        }
        return watched[1].revents == 0;
    }

    bool HandOver() {
        if (m_stopRead.Get() < 0)
            return false;
        char request = 0;
        ssize_t received;
        do {
            if (!WaitFor(POLLIN))
                return false;
            received = recv(m_socket.Get(), &request, 1, MSG_DONTWAIT);
        } while (received < 0 && (errno == EINTR || errno == EAGAIN));
        if (received != 1)
            return false; // the child closed its end, or ended, without asking
        size_t done = 0;
        while (done < m_input.size()) {
            const ssize_t sent = send(m_socket.Get(), m_input.data() + done, m_input.size() - done,
                                      MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                done += static_cast<size_t>(sent);
            } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (!WaitFor(POLLOUT))
                    return false;
            } else {
                return false;
            }
        }
        return shutdown(m_socket.Get(), SHUT_WR) == 0;
    }

    Descriptor m_socket;
    Descriptor m_stopRead;
    Descriptor m_stopWrite;
    std::string m_input;
    std::thread m_thread;
    bool m_done = false; // written by the thread, read after it is joined
};

CChildProcess::CChildProcess() = default;

CChildProcess::~CChildProcess() {
    if (m_pid > 0 && !m_ended)
        Wait();
    EndHandOver();
}

bool CChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                          Streams streams, std::string_view input, Group group, int outputFd) {
    if (m_pid > 0 || arguments.empty())
        return false;

    // Our end and the child's; the child's goes with the child only.
    Descriptor ours;
    Descriptor childs;
    if (streams == Streams::Input) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        ours.Reset(ends[0]);
        childs.Reset(ends[1]);
    }

    SpawnSetup setup;
    if (streams == Streams::Input)
        posix_spawn_file_actions_adddup2(&setup.actions, childs.Get(), STDIN_FILENO);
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
    if (streams == Streams::Input) {
        // Held only by the child now, so the socket ends when the child (and what it
        // started) lets go of it.
        childs.Reset();
        m_handOver = std::make_unique<CInputHandOver>(ours.Release(), input);
    }
    return true;
}

bool CChildProcess::InputHandedOver() const {
    return m_handOver && m_handOver->Done();
}

void CChildProcess::EndHandOver() {
    if (m_handOver)
        m_handOver->Stop();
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
    EndHandOver();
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
        EndHandOver();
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
