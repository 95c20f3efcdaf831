#include "ui/picker/DropWindowFlags.h"

#include <QGuiApplication>

bool CDropWindowFlags::OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool CDropWindowFlags::OnXWayland() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland");
}

Qt::WindowFlags CDropWindowFlags::List() {
    if (ListIsPopup())
        return Qt::Popup | Qt::FramelessWindowHint;
    return Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint;
}
