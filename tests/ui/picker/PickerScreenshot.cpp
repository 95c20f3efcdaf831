// Shows the network picker open over sample rows in a window set up like the
// main window, for the screenshot in docs/. With an output path as argument it
// also composes the visible windows into that PNG itself and quits.
#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/CListComboBox.h"
#include "ui/picker/DropListLayout.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace {
struct SampleNetwork {
    const char* ssid;
    const char* type;
    const char* signal;
    const char* security;
    const char* auth;
};

const SampleNetwork kSamples[] = {
    {"HomeNet", "Infrastructure", "92", "Yes", "WPA2-Personal"},
    {"HomeNet-5G", "Infrastructure", "88", "Yes", "WPA2-Personal"},
    {"CoffeeShop Guest", "Infrastructure", "61", "No", "Open"},
    {"Office-Staff", "Infrastructure", "57", "Yes", "WPA2-Enterprise"},
    {"PrinterDirect-7F", "Ad hoc", "40", "Yes", "WPA2-Personal"},
    {"Neighbour_2.4GHz", "Infrastructure", "33", "Yes", "WPA3-Personal"},
    {"Library Free Wi-Fi", "Infrastructure", "21", "No", "Open"},
    {"A network with a very long SSID name here", "Infrastructure", "12", "Yes", "WPA2-Personal"},
    {"Lab-Test", "Infrastructure", "9", "Yes", "WPA-Personal"},
    {"Garage", "Infrastructure", "5", "No", "Open"},
};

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
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tolvane"));
    window.setGeometry(40, 40, 568, 278);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(175, 199, 223));
    window.setPalette(pal);
    window.setAutoFillBackground(true);

    auto* list = new CComboListCtrlExt;
    auto* picker = new CListComboBox(list, &window);
    picker->setGeometry(16, 76, 533, 24);

    ConfigureDropList(*list);
    int row = 0;
    for (const SampleNetwork& n : kSamples) {
        list->InsertItem(row, QString::fromUtf8(n.ssid));
        list->SetItemText(row, 1, QString::fromUtf8(n.type));
        list->SetItemText(row, 2, QString::fromUtf8(n.signal));
        list->SetItemText(row, 3, QString::fromUtf8(n.security));
        list->SetItemText(row, 4, QString::fromUtf8(n.auth));
        ++row;
    }

    picker->SetChosenText(QStringLiteral("HomeNet"));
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
            app.quit();
        });
    }
    return app.exec();
}
