#pragma once

#include <QApplication>
#include <memory>

class CTolvaneDlg;

// The application object: owns Qt's application and runs the one modal main window.
class CTolvaneApp {
public:
    CTolvaneApp(int& argc, char** argv);
    ~CTolvaneApp();

    // Runs the whole program; returns false, so there is no message loop after it.
    // When the window would not fit the screen at the scale factor in force, starts
    // the program again with one at which it does (`givenArguments`: argv as given).
    void StartAgainFittedIfNeeded(char** givenArguments);
    bool InitInstance();
    int ExitInstance();

private:
    std::unique_ptr<QApplication> m_application;
    CTolvaneDlg* m_pMainWnd = nullptr;
};
