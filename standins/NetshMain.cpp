// netsh: the few netsh commands the restart uses, carried out over NetworkManager.
// Prints one line about what it did or why it failed; exits 0, 1, or 5 when this user is not allowed to do
// it. With keyMaterial=* the key comes on standard input, so it never shows on a command line.
#include "base/Wipe.h"
#include "process/EndWithParent.h"
#include "process/ExitCodes.h"
#include "standins/NetshCommands.h"
#include "standins/NetshRequest.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

template <class... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

CNetshCommands::Outcome Carry(NetshRequest& request) {
    CNetshCommands commands;
    return std::visit(
        Overloaded{
            [](const NetshRefusal& refusal) {
                QString message = refusal.reason + ".";
                message[0] = message[0].toUpper();
                return CNetshCommands::Outcome{false, message};
            },
            [&](const NetshDisconnect&) { return commands.Disconnect(); },
            [&](const NetshSetAdapter& set) { return commands.SetAdapter(set.adapter, set.enable); },
            [&](NetshSetProfileKey& set) {
                CNetshCommands::Outcome outcome = commands.SetProfileKey(set.ssid, set.key);
                WipeString(set.key);
                return outcome;
            },
            [&](const NetshConnect& connect) { return commands.Connect(connect.ssid); },
        },
        request);
}

} // namespace

int main(int argc, char** argv) {
    // A key passes through us: no core dump may hold it, and no other process of the
    // user may read our memory.
    prctl(PR_SET_DUMPABLE, 0);
    // Ends with the program that started it, even one that was killed.
    if (!EndWithParent(SIGKILL, getppid()))
        return 1;
    // The key may be among the arguments: take our own copy, then overwrite the
    // argument memory at once so it no longer shows in the process list.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (int i = 1; i < argc; ++i)
        explicit_bzero(argv[i], std::strlen(argv[i]));
    NetshRequest request = ParseNetsh(arguments);
    WipeStrings(arguments);
    ReadKeyFromInput(request, STDIN_FILENO);

    int applicationArgc = 1;
    QCoreApplication application(applicationArgc, argv);
    const CNetshCommands::Outcome outcome = Carry(request);
    CNmClient::DeliverPendingReplies();
    std::printf("%s\n", outcome.message.toUtf8().constData());
    return outcome.ok ? 0 : outcome.refused ? kExitAccessDenied : 1;
}
