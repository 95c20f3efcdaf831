// Runs its one argument through RunHiddenCommand and exits with the creation result.
// With --event-loop first, it does so inside a running Qt application.
#include "restart/HiddenCommand.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--event-loop") == 0) {
        QCoreApplication application(argc, argv);
        int result = -1;
        QTimer::singleShot(0, &application, [&] {
            result = RunHiddenCommand(argv[2]);
            application.quit();
        });
        application.exec();
        return result;
    }
    if (argc != 2)
        return 100;
    return RunHiddenCommand(argv[1]);
}
