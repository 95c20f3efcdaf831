// The fair peer for Tolvane's start-up time and memory: a window of the same size with
// the same stock Qt widgets in the same places (an editable combo box, a password
// field, a push button, a progress bar, three labels, two link labels, Japanese text),
// unskinned and doing nothing else. What Tolvane costs beyond this window is its own:
// the skin, its controls' painting, the single-instance check, the bus and the store.
#include "res/templates/MainWindowTemplate.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace {

using namespace MainWindowTemplate;

// A template rectangle in pixels, as the main window places its controls: dialog
// units times the base units, halves rounded up, inside a one-pixel border.
QRect Place(const Control& control) {
    const auto scale = [](int units, int base, int per) { return (units * base + per / 2) / per; };
    return QRect(scale(control.x, kBaseUnitX, 4) + 1, scale(control.y, kBaseUnitY, 8) + 1,
                 scale(control.width, kBaseUnitX, 4), scale(control.height, kBaseUnitY, 8));
}

QLabel* LinkLabel(const QString& url, const QString& text, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text), parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    return label;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize((kWidth * kBaseUnitX + 2) / 4 + 2, (kHeight * kBaseUnitY + 4) / 8 + 2);
    window.setWindowTitle(QStringLiteral("Wi-Fi再起動"));
    for (const Control& control : kControls) {
        const QString text = QString::fromUtf8(control.text);
        QWidget* widget = nullptr;
        switch (control.id) {
        case IDC_SSID: {
            auto* combo = new QComboBox(&window);
            combo->setEditable(true);
            combo->addItem(QStringLiteral("ネットワークを選んでください"));
            widget = combo;
            break;
        }
        case IDC_PASSWORD: {
            auto* edit = new QLineEdit(&window);
            edit->setEchoMode(QLineEdit::Password);
            widget = edit;
            break;
        }
        case IDC_RESTART:
            widget = new QPushButton(text, &window);
            break;
        case IDC_PROGRESS: {
            auto* progress = new QProgressBar(&window);
            progress->setTextVisible(false);
            progress->setRange(0, 100);
            widget = progress;
            break;
        }
        case IDC_TITLE:
            widget = new QLabel(text, &window);
            static_cast<QLabel*>(widget)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            break;
        case IDC_SSID_LABEL:
        case IDC_PASSWORD_LABEL:
            widget = new QLabel(text, &window);
            break;
        case IDC_MAIL_LINK:
            widget = LinkLabel(QStringLiteral("mailto:support@tolvane.example.org"),
                               QStringLiteral("support@tolvane.example.org"), &window);
            break;
        case IDC_HOME_LINK:
            widget = LinkLabel(QStringLiteral("https://tolvane.example.org/"),
                               QStringLiteral("https://tolvane.example.org/"), &window);
            break;
        default:
            break; // the skin's flat bitmap buttons have no stock counterpart
        }
        if (widget)
            widget->setGeometry(Place(control));
    }
    window.show();
    return application.exec();
}
