#include "TolvaneApp.h"

#include "app/QtPlatformChoice.h"
#include "app/ScaleFit.h"
#include "app/SingleInstance.h"
#include "log/Log.h"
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
    CScaleFit::LogApplied();

    // One window per user: a second start brings the first one's window forward
    // instead, so two restarts never run at once.
    CSingleInstance instance;
    if (!instance.Claim()) {
        if (instance.RaiseRunning())
            LogInfo("Tolvane is already running; its window was raised\n");
        else
            CLogFile::Instance().Error("Tolvane is already running, but its window did not answer\n");
        return false;
    }

    {
        CTolvaneDlg dialog;
        m_pMainWnd = &dialog;
        instance.SetRaiseHandler([&dialog] { dialog.RaiseFromAnotherStart(); });
        dialog.DoModal();
        instance.SetRaiseHandler(nullptr);
        m_pMainWnd = nullptr;
    }
    return false;
}

void CTolvaneApp::StartAgainFittedIfNeeded(char** givenArguments) {
    CScaleFit::StartAgainFittedIfNeeded(CTolvaneDlg::WindowSize(), givenArguments);
}

int CTolvaneApp::ExitInstance() {
    return 0;
}
