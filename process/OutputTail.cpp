#include "process/OutputTail.h"

#include "base/EscapeText.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How often the reader looks whether it is asked to stop while the pipe is quiet.
constexpr int kPollMs = 50;

} // namespace

COutputTail::COutputTail() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_reader = std::thread([this] { Drain(); });
}

COutputTail::~COutputTail() {
    m_stop.store(true);
    if (m_reader.joinable())
        m_reader.join();
    CloseWriteEnd();
    if (m_readEnd >= 0)
        close(m_readEnd);
}

void COutputTail::CloseWriteEnd() {
    if (m_writeEnd >= 0)
        close(m_writeEnd);
    m_writeEnd = -1;
}

void COutputTail::Drain() {
    char buffer[4096];
    while (!m_stop.load()) {
        pollfd readable{m_readEnd, POLLIN, 0};
        if (poll(&readable, 1, kPollMs) <= 0)
            continue;
        const ssize_t count = read(m_readEnd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        Take(buffer, static_cast<size_t>(count));
    }
    m_ended.store(true);
}

void COutputTail::Take(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            if (!m_current.empty()) {
                m_last.swap(m_current);
                m_lastCut = m_currentCut;
            }
            m_current.clear();
            m_currentCut = false;
        } else if (m_current.size() < kLineLimit) {
            m_current += c;
        } else {
            m_currentCut = true;
        }
    }
}

std::string COutputTail::Finish(std::chrono::milliseconds grace) {
    CloseWriteEnd();
    if (!m_reader.joinable())
        return {};
    const auto deadline = std::chrono::steady_clock::now() + grace;
    // Whatever the child started may still hold the pipe; it is not waited for long.
    while (!m_ended.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_stop.store(true);
    m_reader.join();
    // A last line without its line feed counts too.
    if (!m_current.empty()) {
        m_last.swap(m_current);
        m_lastCut = m_currentCut;
    }
    // A Windows-style line end is not part of the text.
    if (!m_last.empty() && m_last.back() == '\r')
        m_last.pop_back();
    return EscapeText(m_last) + (m_lastCut ? "..." : "");
}
