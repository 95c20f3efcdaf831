#pragma once

#include <string>
#include <sys/types.h>

// A virtual X server (Xvfb) of the benchmark's own, on the first free display number,
// with a black root window so that a window's unpainted pixels are black.
class CPrivateXServer {
public:
    CPrivateXServer() = default;
    ~CPrivateXServer();

    bool Start();
    void Stop();

    // ":N", for DISPLAY.
    const std::string& Display() const { return m_display; }

    CPrivateXServer(const CPrivateXServer&) = delete;
    CPrivateXServer& operator=(const CPrivateXServer&) = delete;

private:
    pid_t m_pid = -1;
    std::string m_display;
};
