// The network picker in a window set up like the main window on Qt's Wayland
// platform: reports where everything is so that a screenshot can be checked against
// it, and where the compositor has no input devices presses F4 itself.
//
// Standard output, one line each: "shown X Y W H" (the combo inside the window) once
// the window is up; after a line on standard input, "opened X Y W H" (the drop-down
// list, its bars inside it, relative to the window) once the list is open. Ends on end of
// input.
#include "tests/support/SamplePickerWindow.h"
#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/CListComboBox.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

void Report(const char* what, const QRect& r) {
    std::printf("%s %d %d %d %d\n", what, r.x(), r.y(), r.width(), r.height());
    std::fflush(stdout);
}

// Relative to the window, in the coordinates Qt places the pop-up by.
QRect Relative(const QWidget& window, const QRect& global) {
    return global.translated(-window.geometry().topLeft());
}

} // namespace

int main(int argc, char** argv) {
    // Without a seat Qt's Wayland text input has no input device, and a line edit's
    // key release dereferences the missing one; no input method is needed here.
    qputenv("QT_IM_MODULE", "none");
    QApplication app(argc, argv);
    CSamplePickerWindow window(6, Qt::FramelessWindowHint);
    window.resize(567, 274);
    CListComboBox* picker = &window.Picker();
    CComboListCtrlExt* list = &window.List();
    window.show();
    picker->setFocus();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fputs("the window was never exposed\n", stderr);
        return 1;
    }
    Report("shown", picker->geometry());

    // After a line on standard input ("key": press F4 here, as no input device may
    // exist; anything else: a real key press is on its way), waits for the list.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        if (read(STDIN_FILENO, line, sizeof line - 1) <= 0) {
            // exit, not quit: quit asks the windows to close, which the open list refuses.
            app.exit(0);
            return;
        }
        if (QByteArray(line).startsWith("key")) {
            QWidget* target = window.focusWidget() ? window.focusWidget() : picker;
            QTest::keyClick(target, Qt::Key_F4);
        }
        QTimer::singleShot(0, [&] {
            if (!QTest::qWaitFor([&] { return list->isVisible(); }, 10000) ||
                !QTest::qWaitForWindowExposed(list, 10000)) {
                std::fputs("the drop-down never opened\n", stderr);
                app.exit(1);
                return;
            }
            QTest::qWait(500); // the compositor draws the pop-up and its bars
            // The bars are inside the list.
            const QRect area = list->geometry();
            Report("opened", Relative(window, area));
        });
    });
    return app.exec();
}
