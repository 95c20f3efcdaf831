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
    bool InitInstance();
    int ExitInstance();

private:
    std::unique_ptr<QApplication> m_application;
    CTolvaneDlg* m_pMainWnd = nullptr;
};
