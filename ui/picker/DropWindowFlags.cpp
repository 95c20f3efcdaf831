#include "ui/picker/DropWindowFlags.h"

#include <QGuiApplication>

bool CDropWindowFlags::OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool CDropWindowFlags::OnXWayland() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland");
}

Qt::WindowFlags CDropWindowFlags::X11() {
    // The compositor's X window manager places managed windows itself; windows it
    // does not manage stay where the program puts them.
    return Qt::Tool | Qt::FramelessWindowHint |
           (OnXWayland() ? Qt::BypassWindowManagerHint : Qt::WindowFlags());
}

Qt::WindowFlags CDropWindowFlags::List() {
    // The compositor's X window manager gives the keyboard back to the window it
    // chose unless the list grabs it, as an X11 pop-up does.
    if (OnWayland() || OnXWayland())
        return Qt::Popup | Qt::FramelessWindowHint;
    return X11();
}

Qt::WindowFlags CDropWindowFlags::Bar() {
    return (OnWayland() ? Qt::ToolTip | Qt::FramelessWindowHint : X11()) | Qt::WindowDoesNotAcceptFocus;
}

QWidget* CDropWindowFlags::BarOwner(QWidget* list, QWidget* mainWindow) {
    return OnWayland() ? list : mainWindow;
}
