#include "TolvaneApp.h"

#include "app/QtPlatformChoice.h"
#include "log/LogFile.h"
#include "ui/dialogs/TolvaneDlg.h"

CTolvaneApp::CTolvaneApp(int& argc, char** argv)
    : m_application(std::make_unique<QApplication>(argc, argv)) {}

CTolvaneApp::~CTolvaneApp() = default;

bool CTolvaneApp::InitInstance() {
    // Registering common controls and enabling ActiveX embedding have no
    // counterpart under Qt: its widgets need no registration.

    // The banner is the first entry of every run.
    CLogFile::Instance().WriteStartBanner();
    CQtPlatformChoice::LogApplied();

    {
        CTolvaneDlg dialog;
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    return false;
}

int CTolvaneApp::ExitInstance() {
    return 0;
}
