#include "ui/picker/DropWindowFlags.h"

#include <QGuiApplication>

bool CDropWindowFlags::OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

Qt::WindowFlags CDropWindowFlags::List() {
    return (OnWayland() ? Qt::Popup : Qt::Tool) | Qt::FramelessWindowHint;
}

Qt::WindowFlags CDropWindowFlags::Bar() {
    return (OnWayland() ? Qt::ToolTip : Qt::Tool) | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
}

QWidget* CDropWindowFlags::BarOwner(QWidget* list, QWidget* mainWindow) {
    return OnWayland() ? list : mainWindow;
}
