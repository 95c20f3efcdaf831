// The smallest Qt Widgets program that shows a window the size of Tolvane's: the
// peer its start-up time and memory are measured against. With --japanese-label it
// also shows one line of Japanese text, which brings in the font machinery a real
// window needs; the memory benchmark prints that figure for comparison.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(568, 278);
    if (application.arguments().contains(QStringLiteral("--japanese-label"))) {
        auto* label = new QLabel(QStringLiteral("ネットワークを選んでください"), &window);
        label->move(20, 20);
    }
    window.show();
    return application.exec();
}
