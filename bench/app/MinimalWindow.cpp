// The smallest Qt Widgets program that shows a window the size of Tolvane's: the
// peer its start-up time and memory are measured against.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(568, 278);
    window.show();
    return application.exec();
}
