#include "FirstPaintWatch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <thread>

namespace {

// A window may go away between two requests; such errors only mean "not yet".
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Half the window not black counts as painted: skins and widget backgrounds may hold
// some black, never most of the window.
constexpr double kPaintedShare = 0.5;
constexpr auto kPollInterval = std::chrono::milliseconds(2);

} // namespace

CFirstPaintWatch::CFirstPaintWatch(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
    if (!m_display)
        return;
    XSetErrorHandler(IgnoreXError);
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    XSync(m_display, False);
}

CFirstPaintWatch::~CFirstPaintWatch() {
    if (m_display)
        XCloseDisplay(m_display);
}

void CFirstPaintWatch::Forget() {
    XSync(m_display, True);
}

std::optional<CFirstPaintWatch::Painted>
CFirstPaintWatch::WaitForFirstPaint(int minWidth, int minHeight, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Window candidate = 0;
    XWindowAttributes attributes{};
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect && candidate == 0 &&
                XGetWindowAttributes(m_display, event.xmap.window, &attributes) &&
                attributes.width >= minWidth && attributes.height >= minHeight)
                candidate = event.xmap.window;
            else if ((event.type == UnmapNotify && event.xunmap.window == candidate) ||
                     (event.type == DestroyNotify && event.xdestroywindow.window == candidate))
                candidate = 0;
        }
        if (candidate != 0 && IsPainted(candidate, attributes.width, attributes.height)) {
            Painted painted{std::chrono::steady_clock::now(), attributes.width, attributes.height, {}};
            XClassHint hint{};
            if (XGetClassHint(m_display, candidate, &hint)) {
                painted.program = hint.res_name ? hint.res_name : "";
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            return painted;
        }
        if (candidate != 0) {
            std::this_thread::sleep_for(kPollInterval);
        } else {
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            poll(&connection, 1, 50);
        }
    }
    return std::nullopt;
}

bool CFirstPaintWatch::IsPainted(unsigned long window, int width, int height) {
    XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    long lit = 0;
    long seen = 0;
    // Every third pixel of every third row is plenty to tell a painted window.
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width; x += 3, ++seen)
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0)
                ++lit;
    XDestroyImage(image);
    return lit >= kPaintedShare * static_cast<double>(seen);
}
