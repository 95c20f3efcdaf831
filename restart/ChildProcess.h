#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// One child process started from a program path and an argument list with
// posix_spawn. It inherits no descriptor but its three standard streams, gets a
// clean signal mask and default signal actions, and keeps our environment and
// current directory. A child still running when the object ends is waited for.
class CChildProcess {
public:
    enum class Streams {
        Inherit, // the child writes where we write
        Null,    // hidden: standard input, output and error on /dev/null
        Input,   // hidden as Null, but standard input reads the bytes given to Start
    };

    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // arguments[0] is the name the child sees as its own. With Streams::Input, all of
    // input is in a pipe closed for writing before the child exists: the child reads it
    // at its own pace or not at all, and we never wait on it nor get SIGPIPE from it.
    // False when no child was made, also when input does not fit into one pipe.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, Streams streams,
               std::string_view input = {});

    pid_t Pid() const { return m_pid; }
    bool HasEnded() const { return m_ended; }

    // Blocks until the child has ended and returns its exit code.
    int Wait();
    // Returns at once: true and the exit code set when the child has ended.
    bool TryWait(int& exitCode);

    int ExitCode() const { return m_exitCode; }

    // A child ended by a signal reports 128 + the signal number, as shells do.
    static int ExitCodeFromStatus(int status);

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
};
