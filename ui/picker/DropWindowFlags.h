#pragma once

#include <QtCore/qnamespace.h>

// The window kind of the drop-down list, which sits at the combo with its skinned
// bars inside it. On X11 the list is a window the window manager leaves alone
// (override-redirect): a managed one is framed and moved by some window managers
// (i3 put it 18 pixels lower) and listed in a taskbar as a window of its own
// (fluxbox). It still takes the keyboard focus itself when shown. A Wayland client
// can place only pop-ups, relative to the window they belong to, so there the list
// is a pop-up of the main window. Under XWayland the compositor's X window manager
// would give the keyboard back to the window it chose, so there the list is an X11
// pop-up (grabbing the keyboard).
class CDropWindowFlags {
public:
    static bool OnWayland();
    // Qt's xcb platform on the X server of a Wayland session (XWayland).
    static bool OnXWayland();
    // True where the list is a pop-up: closed by a click elsewhere, not by focus loss.
    static bool ListIsPopup() { return OnWayland() || OnXWayland(); }
    // An unmanaged tool window owned by the main window; on Wayland and XWayland a pop-up.
    static Qt::WindowFlags List();
};
