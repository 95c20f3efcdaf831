#pragma once

#include <QWidget>

// The window kinds of the drop-down's windows: the list and its two skinned bars,
// which sit beside the combo. An X11 client places its own windows; a Wayland client
// can place only pop-ups, relative to the window they belong to, so there the list
// is a pop-up of the main window and the bars pop-ups of the list. Under XWayland
// the compositor's X window manager would place them itself, so it is bypassed.
class CDropWindowFlags {
public:
    static bool OnWayland();
    // Qt's xcb platform on the X server of a Wayland session (XWayland).
    static bool OnXWayland();
    // The list: a tool window owned by the main window; on Wayland a pop-up.
    static Qt::WindowFlags List();
    // A bar: a tool window that never takes the focus; on Wayland a pop-up without
    // a grab, so the list keeps the keyboard.
    static Qt::WindowFlags Bar();
    // The window a bar belongs to: the main window, or on Wayland the list itself.
    static QWidget* BarOwner(QWidget* list, QWidget* mainWindow);

private:
    // A tool window; under XWayland one the window manager leaves alone.
    static Qt::WindowFlags X11();
};
