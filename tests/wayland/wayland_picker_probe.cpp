// The network picker in a window set up like the main window on Qt's Wayland
// platform: reports where everything is so that a screenshot can be checked against
// it, and where the compositor has no input devices presses F4 itself.
//
// Standard output, one line each: "shown X Y W H" (the combo inside the window) once
// the window is up; after a line on standard input, "opened X Y W H" (the drop-down
// list, its bars inside it, relative to the window) once the list is open. Ends on end of
// input.
#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/CListComboBox.h"
#include "ui/picker/DropListLayout.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const kRows[][5] = {
    {"HomeNet", "Infrastructure", "92", "Yes", "WPA2-Personal"},
    {"HomeNet-5G", "Infrastructure", "88", "Yes", "WPA2-Personal"},
    {"CoffeeShop Guest", "Infrastructure", "61", "No", "Open"},
    {"Office-Staff", "Infrastructure", "57", "Yes", "WPA2-Enterprise"},
    {"Library Free Wi-Fi", "Infrastructure", "21", "No", "Open"},
    {"Garage", "Infrastructure", "5", "No", "Open"},
};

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
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Tolvane"));
    window.resize(567, 274);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(175, 199, 223));
    window.setPalette(pal);
    window.setAutoFillBackground(true);

    auto* list = new CComboListCtrlExt;
    auto* picker = new CListComboBox(list, &window);
    picker->setGeometry(16, 76, 533, 24);
    ConfigureDropList(*list);
    for (int row = 0; row < int(std::size(kRows)); ++row) {
        list->InsertItem(row, QString::fromUtf8(kRows[row][0]));
        for (int column = 1; column < 5; ++column)
            list->SetItemText(row, column, QString::fromUtf8(kRows[row][column]));
    }
    picker->SetChosenText(QStringLiteral("HomeNet"));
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
