// Runs one restart the way the window does, with the real password store and the
// real hidden-command runner, the log beside the executable:
//   restart_probe SSID PASSWORD [--fake-clock] [--nm-check] [--permissions]
// Prints each call the window receives as a line, flushed at once, so a test can
// follow the run and kill it part-way. With --fake-clock the pauses are printed and
// not waited for; otherwise they are waited for inside the Qt event loop. The result
// check finds the network back at once, unless --nm-check asks NetworkManager on the
// system bus, as the program does. With --permissions the restart first asks
// NetworkManager what this user may do, as the program does.
#include "log/LogFile.h"
#include "process/HiddenCommandRunner.h"
#include "restart/EventLoopClock.h"
#include "restart/NmConnectionChecker.h"
#include "restart/RestartController.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The window confirms at once and shows nothing; the password never reaches the output.
class PrintingView : public IRestartView {
public:
    PrintingView(std::string ssid, std::string password)
        : m_ssid(std::move(ssid)), m_password(std::move(password)) {}

    std::string SsidText() const override { return m_ssid; }
    std::string PasswordText() const override { return m_password; }
    void SetPasswordText(const std::string& text) override { m_password = text; }
    void EnableRestartButton(bool enable) override { Print(enable ? "button on" : "button off"); }
    void EnablePasswordField(bool enable) override { Print(enable ? "field on" : "field off"); }
    void SetProgressRange(int lower, int upper) override {
        Print("range " + std::to_string(lower) + ".." + std::to_string(upper));
    }
    void SetProgressPosition(int position) override { Print("pos " + std::to_string(position)); }
    bool ConfirmRestart(const std::string& ssid) override {
        Print("confirm " + ssid);
        return true;
    }
    bool ConfirmRestartWithNote(const std::string& ssid, const std::string& note) override {
        Print("confirm " + ssid + " / " + note);
        return true;
    }
    void ShowInformation(const std::string& text, const std::string& caption) override {
        Print("message " + text + " | " + caption);
    }
    void ShowWarning(const std::string& text, const std::string& caption) override {
        Print("warning " + text + " | " + caption);
    }

private:
    std::string m_ssid;
    std::string m_password;
};

class PrintingClock : public IPauseClock {
public:
    void Pause(int milliseconds) override { Print("pause " + std::to_string(milliseconds)); }
};

// The probe looks at the commands, not at NetworkManager: the network is back at once.
class PrintingChecker : public IConnectionChecker {
public:
    void BeginCheck(std::chrono::milliseconds) override {}
    void EndCheck() override {}
    std::optional<WifiLink> WaitForNetwork(const std::string& ssid, const std::string&,
                                           std::chrono::milliseconds) override {
        Print("check " + ssid);
        return WifiLink{"wlan0", nm::DeviceState::Activated, true};
    }
    std::optional<std::string> SavedConnectionInterface(const std::string&) override { return std::nullopt; }
    bool Activate(const std::string&, const std::string&) override { return false; }
    nm::Connectivity CheckConnectivity() override { return nm::Connectivity::Full; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5)
        return 100;
    bool fakeClock = false;
    bool askPermissions = false;
    bool nmCheck = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fake-clock") == 0)
            fakeClock = true;
        else if (std::strcmp(argv[i], "--nm-check") == 0)
            nmCheck = true;
        else if (std::strcmp(argv[i], "--permissions") == 0)
            askPermissions = true;
        else
            return 100;
    }
    QCoreApplication application(argc, argv);
    CLogFile::Instance().WriteStartBanner();

    PrintingView view(argv[1], argv[2]);
    std::memset(argv[2], 0, std::strlen(argv[2]));
    CPasswordStore store;
    CHiddenCommandRunner runner;
    std::unique_ptr<IPauseClock> clock;
    if (fakeClock)
        clock = std::make_unique<PrintingClock>();
    else
        clock = std::make_unique<CEventLoopClock>();
    std::unique_ptr<IConnectionChecker> checker;
    if (nmCheck)
        checker = std::make_unique<CNmConnectionChecker>();
    else
        checker = std::make_unique<PrintingChecker>();
    CNmRestartPermissions permissions;
    CRestartController controller(view, store, runner, *clock, *checker,
                                  askPermissions ? &permissions : nullptr);

    QTimer::singleShot(0, &application, [&] {
        controller.OnBnClickedRestart();
        application.quit();
    });
    const int code = application.exec();
    if (nmCheck)
        CNmClient::DeliverPendingReplies();
    return code;
}
