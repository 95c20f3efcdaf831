// Shows the restart button in each of its looks side by side, for the
// screenshot in docs/: idle, hover, focus, pressed and disabled. The hover look
// needs the real pointer: the program prints where to put it
// ("HOVER <x> <y>", global coordinates) once the window is on screen.
#include "ui/controls/CColorStatic.h"
#include "ui/controls/CXPButton.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QColor skin(175, 199, 223);
    const QString caption = QStringLiteral("WI-Fi 再起動");

    QWidget window;
    window.setWindowTitle(QStringLiteral("restart button looks"));
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, skin);
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    // The main window's button: 237 x 25 dialog units at 9 x 16 pixels per 4 x 8.
    const QSize buttonSize(533, 50);
    const char* looks[] = {"idle", "hover", "focus", "pressed", "disabled"};
    CXPButton* buttons[5] = {};
    for (int i = 0; i < 5; ++i) {
        auto* label = new CColorStatic(QString::fromLatin1(looks[i]), &window);
        label->SetBackColor(skin);
        label->setGeometry(10, 10 + i * 60, 90, buttonSize.height());
        buttons[i] = new CXPButton(caption, &window);
        buttons[i]->setGeometry(QRect(QPoint(100, 10 + i * 60), buttonSize));
        buttons[i]->setFocusPolicy(i == 2 ? Qt::StrongFocus : Qt::NoFocus);
    }
    buttons[3]->setDown(true);
    buttons[4]->setEnabled(false);
    window.resize(100 + buttonSize.width() + 10, 10 + 5 * 60);
    window.show();
    window.activateWindow();
    buttons[2]->setFocus();

    QTimer::singleShot(300, [&] {
        const QPoint hover =
            buttons[1]->mapToGlobal(QPoint(buttonSize.width() - 40, buttonSize.height() / 2));
        std::printf("HOVER %d %d\n", hover.x(), hover.y());
        std::fflush(stdout);
    });
    return app.exec();
}
