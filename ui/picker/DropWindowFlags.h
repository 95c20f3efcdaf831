#pragma once

#include <QtCore/qnamespace.h>

// The window kind of the drop-down list, which sits at the combo with its skinned
// bars inside it. An X11 client places its own windows; a Wayland client can place
// only pop-ups, relative to the window they belong to, so there the list is a
// pop-up of the main window. Under XWayland the compositor's X window manager
// would place a managed window itself and give the keyboard back to the window it
// chose, so there the list is an X11 pop-up (unmanaged, grabbing the keyboard).
class CDropWindowFlags {
public:
    static bool OnWayland();
    // Qt's xcb platform on the X server of a Wayland session (XWayland).
    static bool OnXWayland();
    // True where the list is a pop-up: closed by a click elsewhere, not by focus loss.
    static bool ListIsPopup() { return OnWayland() || OnXWayland(); }
    // A tool window owned by the main window; on Wayland and XWayland a pop-up.
    static Qt::WindowFlags List();
};
