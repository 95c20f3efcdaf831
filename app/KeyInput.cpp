#include "app/KeyInput.h"

#include "base/Wipe.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's settings while the echo is off, for the signal handler to put back:
// a Ctrl+C at the prompt must not leave the user's terminal silent.
int g_echoDescriptor = -1;
termios g_savedTerminal{};

extern "C" void RestoreEchoAndEnd(int signalNumber) {
    if (g_echoDescriptor >= 0)
        tcsetattr(g_echoDescriptor, TCSAFLUSH, &g_savedTerminal);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Turns the echo off for its lifetime when the descriptor is a terminal.
class CEchoOff {
public:
    explicit CEchoOff(int descriptor) {
        if (!isatty(descriptor) || tcgetattr(descriptor, &g_savedTerminal) != 0)
            return;
        termios silent = g_savedTerminal;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_echoDescriptor = descriptor;
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            m_previous[m_count++] = {signalNumber, std::signal(signalNumber, RestoreEchoAndEnd)};
        tcsetattr(descriptor, TCSAFLUSH, &silent);
        m_active = true;
    }
    ~CEchoOff() {
        if (!m_active)
            return;
        tcsetattr(g_echoDescriptor, TCSAFLUSH, &g_savedTerminal);
        g_echoDescriptor = -1;
        for (int i = 0; i < m_count; ++i)
            std::signal(m_previous[i].first, m_previous[i].second);
        // The user's Enter was not echoed either.
        std::fputc('\n', stderr);
    }
    bool Active() const { return m_active; }
    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    bool m_active = false;
    std::pair<int, void (*)(int)> m_previous[4]{};
    int m_count = 0;
};

} // namespace

std::optional<std::string> ReadKeyFromInput(int descriptor, const std::string& prompt) {
    if (isatty(descriptor)) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
    }
    const CEchoOff echoOff(descriptor);

    // Room for all of it from the start: a growing string would leave copies of the
    // key behind in freed memory.
    std::string key;
    key.reserve(kMaxKeyInput + 1);
    // A byte at a time, so that nothing after the line feed is taken from the input.
    for (;;) {
        char byte = 0;
        const ssize_t got = read(descriptor, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            WipeString(key);
            return std::nullopt;
        }
        if (got == 0 || byte == '\n')
            break;
        if (key.size() == kMaxKeyInput) {
            byte = 0;
            WipeString(key);
            return std::nullopt;
        }
        key.push_back(byte);
        byte = 0;
    }
    if (!key.empty() && key.back() == '\r') {
        key.back() = '\0';
        key.pop_back();
    }
    return key;
}
