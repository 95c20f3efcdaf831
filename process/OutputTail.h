#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// The last line a child writes on its standard output and error, for the log: what a
// network command printed about why it failed is what support people need. A thread
// of its own drains the pipe while the child runs, so a child that writes much never
// blocks on a full pipe and the waits elsewhere stay as they are. Only the last
// non-empty line is kept, cut to kLineLimit bytes; nothing else of the output is
// stored.
class COutputTail {
public:
    static constexpr size_t kLineLimit = 300;

    COutputTail();
    ~COutputTail();
    COutputTail(const COutputTail&) = delete;
    COutputTail& operator=(const COutputTail&) = delete;

    // The pipe's write end for the child's standard output and error; -1 when no pipe
    // could be made (the child then writes to /dev/null).
    int WriteEnd() const { return m_writeEnd; }
    // Once the child has its copy: from then on the pipe ends when the child (and all it
    // started) has closed it.
    void CloseWriteEnd();
    // Waits up to `grace` for the end of the output, then returns the last line as
    // EscapeText (base/EscapeText.h) writes it, "..." where it was cut.
    std::string Finish(std::chrono::milliseconds grace);

private:
    void Drain();
    void Take(const char* data, size_t size);

    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    // Touched by the reader thread only until it has been joined.
    std::string m_current;
    bool m_currentCut = false;
    std::string m_last;
    bool m_lastCut = false;
};
