// Drives the one-window check from a process of its own, as two starts of the
// program would:
//   single_instance_probe serve [DESCRIPTORS]   claims; prints "folder PATH", then
//                                               "claimed" and one "raised" per request
//                                               served until killed, or "taken"
//   single_instance_probe raise                 prints "folder PATH", then "raised"
//                                               (exit 0) once the running one answered,
//                                               "no answer" (exit 1), or "claimed"
//                                               (exit 2) when nothing else runs
// DESCRIPTORS lowers the probe's limit of open descriptors.
#include "app/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool serve = argc >= 2 && std::strcmp(argv[1], "serve") == 0;
    const bool raise = argc == 2 && std::strcmp(argv[1], "raise") == 0;
    if ((!serve && !raise) || argc > 3)
        return 100;
    if (argc == 3) {
        const rlim_t descriptors = std::strtoul(argv[2], nullptr, 10);
        const rlimit limit{descriptors, descriptors};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 100;
    }
    int applicationArgc = 1;
    QCoreApplication application(applicationArgc, argv);
    CSingleInstance instance;
    std::printf("folder %s\n", CSingleInstance::RuntimeFolder().toLocal8Bit().constData());
    const bool claimed = instance.Claim();
    if (raise) {
        if (claimed) {
            Say("claimed");
            return 2;
        }
        const bool raised = instance.RaiseRunning();
        Say(raised ? "raised" : "no answer");
        return raised ? 0 : 1;
    }
    if (!claimed) {
        Say("taken");
        return 1;
    }
    instance.SetRaiseHandler([] { Say("raised"); });
    Say("claimed");
    return application.exec();
}
