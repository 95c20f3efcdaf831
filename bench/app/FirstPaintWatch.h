#pragma once

#include <chrono>
#include <optional>
#include <string>

// Watches an X display from outside the programs on it: the first top-level window
// of at least the given size to be mapped, and the moment most of its pixels are no
// longer the black of the root behind it, which is when the program painted it.
class CFirstPaintWatch {
public:
    struct Painted {
        std::chrono::steady_clock::time_point when;
        int width = 0;
        int height = 0;
        std::string program; // the window's WM_CLASS name
    };

    explicit CFirstPaintWatch(const std::string& display);
    ~CFirstPaintWatch();

    bool IsOpen() const { return m_display != nullptr; }
    // Drops what earlier windows left in the event queue; call before starting a program.
    void Forget();
    // Waits until a window of at least minWidth x minHeight is mapped and painted.
    std::optional<Painted> WaitForFirstPaint(int minWidth, int minHeight, std::chrono::milliseconds limit);

    CFirstPaintWatch(const CFirstPaintWatch&) = delete;
    CFirstPaintWatch& operator=(const CFirstPaintWatch&) = delete;

private:
    bool IsPainted(unsigned long window, int width, int height);

    struct _XDisplay* m_display = nullptr;
};
