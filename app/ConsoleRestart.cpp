#include "app/ConsoleRestart.h"

#include "app/KeyInput.h"
#include "app/ProgramOptions.h"
#include "app/SingleInstance.h"
#include "base/EscapeText.h"
#include "base/Wipe.h"
#include "log/Log.h"
#include "log/LogFile.h"
#include "nm/NmClient.h"
#include "nm/NmWifiKey.h"
#include "process/HiddenCommand.h"
#include "restart/EventLoopClock.h"
#include "restart/NmConnectionChecker.h"
#include "restart/RestartController.h"
#include "restart/RestartPermissions.h"
#include "store/PasswordStore.h"
#include "wlan/WlanInventory.h"

#include <QByteArray>
#include <QDBusConnection>

#include <unistd.h>

namespace {

// A line for the terminal and the log alike: an SSID inside it can neither break the
// line nor send the terminal control sequences.
std::string Printable(std::string_view text) {
    return EscapeText(text);
}

} // namespace

CConsoleRestart::CConsoleRestart(std::string ssid, bool keyFromInput, std::FILE* out, std::FILE* err)
    : m_ssid(std::move(ssid)), m_keyFromInput(keyFromInput), m_out(out), m_err(err) {}

int CConsoleRestart::Run() {
    // The banner is the first entry of every run, the window's or this one.
    CLogFile::Instance().WriteStartBanner();

    // The same lock as the window's: two restarts must never run at once.
    CSingleInstance instance;
    if (!instance.Claim())
        return Refuse(kExitBusy, "Tolvane is already running (its window or another restart)");
    // A window started meanwhile asks for ours to be raised, and ends: there is none to
    // raise, but the run should show that someone tried.
    instance.SetRaiseHandler([] {
        LogInfo("Another start of Tolvane found this restart from the command line running and ended\n");
    });

    // Taken before the inventory, so that someone at a terminal types it while the
    // scan runs rather than after it.
    enum class KeyFrom { Input, Store, Nowhere };
    KeyFrom keyFrom = KeyFrom::Nowhere;
    std::string key;
    if (m_keyFromInput) {
        std::optional<std::string> typed =
            ReadKeyFromInput(STDIN_FILENO, "Key for " + Printable(m_ssid) + " (not shown): ");
        if (!typed)
            return Refuse(kExitBadInput, "The key on standard input is longer than " +
                                             std::to_string(kMaxKeyInput) + " bytes or cannot be read");
        key = std::move(*typed);
        keyFrom = KeyFrom::Input;
    }

    // What the window's start-up does before anyone can press its button.
    CConsoleInventoryView inventoryView(m_err);
    TakeWlanInventory(inventoryView);

    CPasswordStore store;
    if (keyFrom == KeyFrom::Nowhere && store.RecallPassword(m_ssid, key))
        keyFrom = KeyFrom::Store;

    // A key the network cannot take would be refused by the restart's fourth step, after
    // the Wi-Fi is already down; the same rule turns it away here instead.
    std::optional<QString> problem;
    {
        const CNmClient client(QDBusConnection::systemBus());
        const QByteArray ssid = QByteArray::fromStdString(m_ssid);
        problem = nm::KeyProblemFor(client, ssid, key);
        // A key saved for a network that has since become open is not the user's
        // mistake: it takes the empty key, as a window would after the user cleared it.
        if (problem && keyFrom == KeyFrom::Store && !nm::KeyProblemFor(client, ssid, std::string())) {
            WipeString(key);
            problem.reset();
        }
    }
    if (problem) {
        WipeString(key);
        std::string reason = Printable(problem->toStdString());
        if (reason.ends_with('.'))
            reason.pop_back();
        switch (keyFrom) {
        case KeyFrom::Input:
            return Refuse(kExitBadInput, reason);
        case KeyFrom::Store:
            return Refuse(kExitBadInput, "The key saved for \"" + Printable(m_ssid) +
                                             "\" does not suit the network (" + reason +
                                             "); give one on standard input with --key-stdin");
        case KeyFrom::Nowhere:
            break;
        }
        return Refuse(kExitBadInput,
                      "No key is saved for \"" + Printable(m_ssid) +
                          "\", a secured network; give one on standard input with --key-stdin");
    }

    CConsoleRestartView view(m_ssid, std::move(key), m_out);
    WipeString(key);
    CConsoleCommandRunner runner(m_out, CRestartController::kStepCount);
    CEventLoopClock clock;
    CNmConnectionChecker nmChecker;
    CConnectivityWatch checker(nmChecker);
    {
        CNmRestartPermissions permissions;
        CRestartController controller(view, store, runner, clock, checker, &permissions);
        controller.OnBnClickedRestart();
    }
    CNmClient::DeliverPendingReplies();
    std::fflush(m_out);

    // Refused before any command ran (the permission check), or by a command.
    if (runner.AnyRefused() ||
        (runner.StepsRun() == 0 && view.EndedWith() == CConsoleRestartView::Ending::Warning))
        return kExitRefused;
    if (view.EndedWith() != CConsoleRestartView::Ending::Information)
        return kExitNotBack;
    const std::optional<nm::Connectivity> internet = checker.Answer();
    if (!internet || *internet == nm::Connectivity::Full || *internet == nm::Connectivity::Unknown)
        return kExitBack;
    return kExitNotBack;
}

int CConsoleRestart::Refuse(int status, const std::string& reason) {
    CLogFile::Instance().Error("The restart from the command line was not started: " + reason + "\n");
    std::fprintf(m_err, "tolvane: %s. The restart was not started.\n", reason.c_str());
    std::fflush(m_err);
    return status;
}

void CConsoleInventoryView::ShowWlanErrorBox(const std::string& text) {
    std::string line = Printable(text);
    // The box's text ends with a line feed, which the escaping wrote out.
    if (line.ends_with("\\x0A"))
        line.resize(line.size() - 4);
    std::fprintf(m_err, "tolvane: WLAN error: %s\n", line.c_str());
    std::fflush(m_err);
}

CConsoleRestartView::CConsoleRestartView(std::string ssid, std::string key, std::FILE* out)
    : m_ssid(std::move(ssid)), m_key(std::move(key)), m_out(out) {}

CConsoleRestartView::~CConsoleRestartView() {
    WipeString(m_key);
}

void CConsoleRestartView::SetPasswordText(const std::string& text) {
    WipeString(m_key);
    m_key = text;
}

void CConsoleRestartView::ShowInformation(const std::string& text, const std::string&) {
    m_ending = Ending::Information;
    PrintBox(text);
}

void CConsoleRestartView::ShowWarning(const std::string& text, const std::string&) {
    m_ending = Ending::Warning;
    PrintBox(text);
}

void CConsoleRestartView::PrintBox(const std::string& text) {
    // The box's lines without its blank one. Its one text from outside, the SSID, is
    // escaped in it already; escaping again would double its backslashes.
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!line.empty())
            std::fprintf(m_out, "%.*s\n", static_cast<int>(line.size()), line.data());
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::fflush(m_out);
}

int CConsoleCommandRunner::Run(std::string commandLine) {
    const std::string shown = Printable(commandLine);
    int exitCode = -1;
    const int created = RunHiddenCommand(std::move(commandLine), exitCode);
    Report(shown, created, exitCode);
    return created;
}

int CConsoleCommandRunner::RunWithInput(std::string commandLine, std::string standardInput) {
    const std::string shown = Printable(commandLine);
    int exitCode = -1;
    const int created = RunHiddenCommand(std::move(commandLine), std::move(standardInput), exitCode);
    Report(shown, created, exitCode);
    return created;
}

int CConsoleCommandRunner::RunWithInputFor(std::string commandLine, std::string standardInput,
                                           std::chrono::seconds limit) {
    const std::string shown = Printable(commandLine);
    const HiddenCommandResult result =
        RunHiddenCommandFor(std::move(commandLine), std::move(standardInput), limit);
    Report(shown, result.created, result.exitCode);
    return result.created;
}

void CConsoleCommandRunner::Report(const std::string& shown, int created, int exitCode) {
    ++m_stepsRun;
    m_lastExitCode = created ? exitCode : -1;
    if (created && exitCode == CConsoleRestart::kRefusedExitCode)
        m_anyRefused = true;
    const std::string result = created ? "exit code " + std::to_string(exitCode) : std::string("not started");
    std::fprintf(m_out, "Step %d/%d: %s: %s\n", m_stepsRun, m_stepCount, shown.c_str(), result.c_str());
    std::fflush(m_out);
}
