#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A program started with its own environment and its output sent nowhere, as a
// program started from the desktop, ended by SIGTERM when no longer needed.
class CLaunchedProgram {
public:
    CLaunchedProgram() = default;
    ~CLaunchedProgram();

    // environment: "NAME=value" entries replacing the calling process's own.
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment);
    void Stop();

    pid_t Pid() const { return m_pid; }
    // The process's peak resident set (VmHWM) in KiB, or -1 when it cannot be read.
    long PeakResidentKiB() const;

    CLaunchedProgram(const CLaunchedProgram&) = delete;
    CLaunchedProgram& operator=(const CLaunchedProgram&) = delete;

private:
    pid_t m_pid = -1;
};
