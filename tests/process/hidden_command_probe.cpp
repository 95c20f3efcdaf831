// Runs its last argument through RunHiddenCommand and exits with the creation result.
// With --event-loop, it does so inside a running Qt application; with --input, the
// command gets all of the probe's own standard input on its standard input; with
// --limit SECONDS, it runs through RunHiddenCommandFor with that time limit.
#include "process/HiddenCommand.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    bool eventLoop = false;
    std::optional<std::string> input;
    std::optional<int> limit;
    int next = 1;
    for (; next < argc - 1; ++next) {
        if (std::strcmp(argv[next], "--event-loop") == 0)
            eventLoop = true;
        else if (std::strcmp(argv[next], "--input") == 0)
            input = std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        else if (std::strcmp(argv[next], "--limit") == 0 && next + 2 < argc)
            limit = std::atoi(argv[++next]);
        else
            return 100;
    }
    if (next != argc - 1)
        return 100;
    const auto run = [&] {
        if (limit)
            return RunHiddenCommandFor(argv[next], input, std::chrono::seconds(*limit)).created;
        return input ? RunHiddenCommand(argv[next], *input) : RunHiddenCommand(argv[next]);
    };
    if (!eventLoop)
        return run();
    QCoreApplication application(argc, argv);
    int result = -1;
    QTimer::singleShot(0, &application, [&] {
        result = run();
        application.quit();
    });
    application.exec();
    return result;
}
