#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class CInputHandOver;

// One child process started from a program path and an argument list with
// posix_spawn. It inherits no descriptor but its three standard streams, gets a
// clean signal mask and default signal actions, and keeps our environment and
// current directory. A child still running when the object ends is waited for.
class CChildProcess {
public:
    enum class Streams {
        Inherit, // the child writes where we write
        Null,    // hidden: standard input, output and error on /dev/null
        Input,   // hidden as Null, but standard input reads the bytes given to Start once asked
    };
    enum class Group {
        Ours, // the child stays in our process group
        Own,  // the child leads a new group, so it and all it starts can be ended together
    };

    CChildProcess();
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // arguments[0] is the name the child sees as its own. With Streams::Input, standard
    // input is the child's end of a socket pair, and input is written to it only once
    // the child has written one byte to it: its sign that it has made itself
    // undumpable. Until then the input is nowhere another process of the user could
    // read it (a socket, unlike a pipe, cannot be opened again through /proc), and a
    // child that never asks never gets it. A thread of ours writes it at the child's
    // pace, then ends the input; we never wait on it nor get SIGPIPE from it. False
    // when no child was made. With Null or Input, an outputFd of 0 or more takes the
    // child's standard output and error instead of /dev/null.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, Streams streams,
               std::string_view input = {}, Group group = Group::Ours, int outputFd = -1);
    // With Streams::Input: whether the child asked for its input and got all of it.
    // Final once the child is collected.
    bool InputHandedOver() const;

    pid_t Pid() const { return m_pid; }
    bool HasEnded() const { return m_ended; }

    // True once the child has ended, without collecting it: until Wait or TryWait does,
    // its id cannot be reused, so its group can still be signalled safely.
    bool HasExited() const;
    // Sends signal to the child's whole group (Group::Own only, and only until the
    // child is collected).
    void SignalGroup(int signal) const;

    // Blocks until the child has ended and returns its exit code.
    int Wait();
    // Returns at once: true and the exit code set when the child has ended.
    bool TryWait(int& exitCode);

    int ExitCode() const { return m_exitCode; }

    // A child ended by a signal reports 128 + the signal number, as shells do.
    static int ExitCodeFromStatus(int status);

private:
    // Stops the input's hand-over, which a child that is collected no longer needs.
    void EndHandOver();

    std::unique_ptr<CInputHandOver> m_handOver;
    pid_t m_pid = -1;
    bool m_ownGroup = false;
    bool m_ended = false;
    int m_exitCode = -1;
};
