#include "ui/dialogs/UserInputShutter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

CUserInputShutter::CUserInputShutter(QWidget& window) : m_window(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

CUserInputShutter::~CUserInputShutter() {
    // Input held back by the local loops is delivered by the next full pass of the
    // event loop; twice, because the window system hands it over in one pass and Qt
    // delivers it in the next.
    for (int pass = 0; pass < 2; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool CUserInputShutter::eventFilter(QObject* watched, QEvent* event) {
    const bool isUserInput = event->isInputEvent() || event->type() == QEvent::ShortcutOverride ||
                             event->type() == QEvent::Shortcut || event->type() == QEvent::ContextMenu;
    if (!isUserInput)
        return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget != nullptr && widget->window() == &m_window;
}
