// Switches the Wi-Fi radio through the client the network-command stand-ins use,
// on the system bus the environment names: "nm_radio_probe on" or "off". Prints
// "ok" and exits 0, or prints the client's reason on standard error and exits 1.
#include "nm/NmClient.h"

#include <QDBusConnection>

#include <QCoreApplication>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::string wanted = argc == 2 ? argv[1] : "";
    if (wanted != "on" && wanted != "off") {
        std::fputs("usage: nm_radio_probe on|off\n", stderr);
        return 2;
    }
    CNmClient manager(QDBusConnection::systemBus());
    if (!manager.SetWirelessEnabled(wanted == "on")) {
        std::fprintf(stderr, "%s\n", manager.LastReason().toUtf8().constData());
        return 1;
    }
    std::puts("ok");
    return 0;
}
