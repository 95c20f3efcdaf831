#include "TolvaneApp.h"
#include "app/QtPlatformChoice.h"

#include <sys/prctl.h>

int main(int argc, char** argv) {
    // The inventory fetches every saved connection's key: no core dump may hold them,
    // and no other process of the user may read them out of our memory.
    prctl(PR_SET_DUMPABLE, 0);
    // The platform is fixed when the application object is made.
    CQtPlatformChoice(CQtPlatformChoice::Environment::OfProcess()).Apply();
    CTolvaneApp theApp(argc, argv);
    theApp.InitInstance();
    return theApp.ExitInstance();
}
