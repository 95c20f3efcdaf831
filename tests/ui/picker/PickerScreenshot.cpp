// Shows the network picker open over sample rows in a window set up like the
// main window, for the screenshot in docs/. With an output path as argument it
// also composes the visible windows into that PNG itself and quits.
#include "tests/support/SamplePickerWindow.h"
#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/CListComboBox.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
QImage Compose(const QList<QWidget*>& windows) {
    QRect area;
    for (QWidget* w : windows)
        area |= w->geometry();
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(QColor(64, 64, 64));
    QPainter painter(&image);
    for (QWidget* w : windows)
        painter.drawPixmap(w->geometry().topLeft() - area.topLeft(), w->grab());
    return image;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CSamplePickerWindow window(10);
    window.setGeometry(40, 40, 568, 278);
    CListComboBox* picker = &window.Picker();
    CComboListCtrlExt* list = &window.List();

    window.show();
    picker->setFocus();
    QTimer::singleShot(300, [&] {
        picker->OpenDropList();
        list->selectionModel()->select(list->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    if (argc > 1) {
        const QString out = QString::fromLocal8Bit(argv[1]);
        QTimer::singleShot(900, [&, out] {
            if (!Compose({&window, list}).save(out)) // the skinned bars are part of the list
                qWarning("could not write %s", qPrintable(out));
            app.exit(0); // quit would ask the windows to close, which the open list refuses
        });
    }
    return app.exec();
}
