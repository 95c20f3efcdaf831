// powershell: only "Restart-NetAdapter -Name NAME", over NetworkManager: the Wi-Fi
// adapter off, then on. Prints one line; exits 0, 1, or 5 when this user is
// not allowed to do it.
#include "process/EndWithParent.h"
#include "process/ExitCodes.h"
#include "standins/NetshCommands.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

namespace {

CNetshCommands::Outcome Carry(const QStringList& arguments) {
    // PowerShell ignores letter case in command and parameter names.
    if (arguments.size() != 3 || arguments[0].compare("Restart-NetAdapter", Qt::CaseInsensitive) != 0 ||
        arguments[1].compare("-Name", Qt::CaseInsensitive) != 0)
        return {false, "Only \"Restart-NetAdapter -Name NAME\" is supported."};
    CNetshCommands commands;
    return commands.RestartAdapter(arguments[2]);
}

} // namespace

int main(int argc, char** argv) {
    // Ends with the program that started it, even one that was killed.
    if (!EndWithParent(SIGKILL, getppid()))
        return 1;
    QCoreApplication application(argc, argv);
    const CNetshCommands::Outcome outcome = Carry(application.arguments().mid(1));
    CNmClient::DeliverPendingReplies();
    std::printf("%s\n", outcome.message.toUtf8().constData());
    return outcome.ok ? 0 : outcome.refused ? kExitAccessDenied : 1;
}
