#include "TolvaneApp.h"
#include "app/ConsoleRestart.h"
#include "app/ProgramOptions.h"
#include "app/QtPlatformChoice.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <vector>

int main(int argc, char** argv) {
    // The inventory fetches every saved connection's key: no core dump may hold them,
    // and no other process of the user may read them out of our memory.
    prctl(PR_SET_DUMPABLE, 0);

    // Read before any application object exists: --help, --version and a mistake are
    // answered without a display, a platform plugin or a bus.
    const ProgramOptions options = ProgramOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.mode) {
    case ProgramOptions::Mode::Help:
        std::fputs(HelpText().toUtf8().constData(), stdout);
        return EXIT_SUCCESS;
    case ProgramOptions::Mode::Version:
        std::fputs(VersionText().toUtf8().constData(), stdout);
        return EXIT_SUCCESS;
    case ProgramOptions::Mode::Mistake:
        std::fprintf(stderr, "tolvane: %s\n%s\n", options.mistake.toUtf8().constData(),
                     UsageLine().toUtf8().constData());
        return kExitBadInput;
    case ProgramOptions::Mode::Restart: {
        // No window: a core application runs the restart's waits and the bus, with no
        // platform plugin to need a display.
        QCoreApplication application(argc, argv);
        // A reader that goes away (`tolvane --restart X | head -1`) must not end the
        // restart half-way with the Wi-Fi down: its lines are then simply lost.
        std::signal(SIGPIPE, SIG_IGN);
        return CConsoleRestart(options.ssid, options.keyFromStandardInput).Run();
    }
    case ProgramOptions::Mode::Window:
        break;
    }

    // The platform is fixed when the application object is made.
    CQtPlatformChoice(CQtPlatformChoice::Environment::OfProcess()).Apply();
    // Kept as given: the application object takes its own options out of argv.
    std::vector<char*> givenArguments(argv, argv + argc + 1);
    CTolvaneApp theApp(argc, argv);
    theApp.StartAgainFittedIfNeeded(givenArguments.data());
    theApp.InitInstance();
    return theApp.ExitInstance();
}
