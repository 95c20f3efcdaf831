// netsh: the few netsh commands the restart uses, carried out over NetworkManager.
// Prints one line about what it did or why it failed; exits 0, 1, or 5 when this user
// is not allowed to do it. With keyMaterial=* the key comes on standard input, so it
// never shows on a command line; from the program's runner it comes only once netsh
// has asked for it (see AskForInput).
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
#include <sys/socket.h>
#include <sys/stat.h>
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

// The program hands the key over a socket on our standard input, and only once we
// ask, by writing one byte to it: before that we could still be read by the user's
// other processes. Input of another kind (a pipe, a terminal) is read as it is.
void AskForInput() {
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) == 0 && S_ISSOCK(input.st_mode))
        send(STDIN_FILENO, "?", 1, MSG_NOSIGNAL);
}

} // namespace

int main(int argc, char** argv) {
    // A key passes through us: no core dump may hold it, and no other process of the
    // user may read our memory.
    const bool undumpable = prctl(PR_SET_DUMPABLE, 0) == 0;
    // Ends with the program that started it, even one that was killed.
    if (!EndWithParent(SIGKILL, getppid()))
        return 1;
    // Only out of the other processes' reach may the key come.
    if (undumpable)
        AskForInput();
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
