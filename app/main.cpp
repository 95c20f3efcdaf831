#include "TolvaneApp.h"
#include "app/QtPlatformChoice.h"

int main(int argc, char** argv) {
    // The platform is fixed when the application object is made.
    CQtPlatformChoice(CQtPlatformChoice::Environment::OfProcess()).Apply();
    CTolvaneApp theApp(argc, argv);
    theApp.InitInstance();
    return theApp.ExitInstance();
}
