#pragma once

#include "process/CommandRunner.h"
#include "process/ExitCodes.h"
#include "restart/ConnectionChecker.h"
#include "restart/RestartView.h"
#include "wlan/InventoryView.h"

#include <cstdio>
#include <optional>
#include <string>

// The restart from the command line: what the window does from its start to the
// end of one restart, without a window. It writes the same log (the banner, the
// inventory, the seven commands, the result lines), holds the same one-per-user lock,
// recalls and saves the key in the same store, and runs the window's own restart
// sequence (CRestartController) over console stand-ins of its view. Standard output
// gets one line per step and the final box's lines; standard error the reason when
// nothing is done. Run() returns the program's exit status (kExit... in
// app/ProgramOptions.h).
//
// NetworkManager's permissions are asked for by the restart sequence the window shares,
// before anything runs; when it refuses, the console view gets the warning with no
// step run, which Run() reads as NetworkManager's refusal (kExitRefused), as it reads
// a step that ended with the stand-ins' code for a refusal (kRefusedExitCode).
class CConsoleRestart {
public:
    // ssid: bytes, 1 to 32 of them. keyFromInput: the key comes on standard input.
    CConsoleRestart(std::string ssid, bool keyFromInput, std::FILE* out = stdout, std::FILE* err = stderr);

    // Needs a QCoreApplication; runs its own local event loops.
    int Run();

    // The exit code with which a network command says NetworkManager refused it.
    static constexpr int kRefusedExitCode = kExitAccessDenied;

private:
    int Refuse(int status, const std::string& reason);

    std::string m_ssid;
    bool m_keyFromInput;
    std::FILE* m_out;
    std::FILE* m_err;
};

// The inventory's window without a window: the rows and the title go nowhere, the
// network lists are kept, and the "WLAN error" box becomes a line on standard error.
class CConsoleInventoryView : public IInventoryView {
public:
    explicit CConsoleInventoryView(std::FILE* err) : m_err(err) {}

    void SetTitleText(const std::string&) override {}
    void InsertPickerItem(int, const std::string&) override {}
    void SetPickerItemText(int, int, const std::string&) override {}
    void SetPickerItemSsid(int, const std::string&) override {}
    NetworkLists& GetNetworkLists() override { return m_networkLists; }
    void ShowWlanErrorBox(const std::string& text) override;

private:
    std::FILE* m_err;
    NetworkLists m_networkLists;
};

// The restart's window without a window: the SSID and the key are fixed at the start,
// the command line stands for the confirmation, the controls and the progress bar go
// nowhere, and the final box's lines go to standard output.
class CConsoleRestartView : public IRestartView {
public:
    // The key is wiped when the view ends.
    CConsoleRestartView(std::string ssid, std::string key, std::FILE* out);
    ~CConsoleRestartView() override;
    CConsoleRestartView(const CConsoleRestartView&) = delete;
    CConsoleRestartView& operator=(const CConsoleRestartView&) = delete;

    std::string SsidText() const override { return m_ssid; }
    std::string PasswordText() const override { return m_key; }
    void SetPasswordText(const std::string& text) override;
    void EnableRestartButton(bool) override {}
    void EnablePasswordField(bool) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    bool ConfirmRestart(const std::string&) override { return true; }
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;

    enum class Ending { None, Information, Warning };
    // How the restart ended: the final box's kind, or None before it.
    Ending EndedWith() const { return m_ending; }

private:
    void PrintBox(const std::string& text);

    std::string m_ssid;
    std::string m_key;
    std::FILE* m_out;
    Ending m_ending = Ending::None;
};

// The hidden-command runner that also prints each step: its number, its command line
// (which never holds the key: step 4 takes it on standard input) and how it ended.
class CConsoleCommandRunner : public ICommandRunner {
public:
    CConsoleCommandRunner(std::FILE* out, int stepCount) : m_out(out), m_stepCount(stepCount) {}

    int Run(std::string commandLine) override;
    int RunWithInput(std::string commandLine, std::string standardInput) override;
    int RunWithInputFor(std::string commandLine, std::string standardInput,
                        std::chrono::seconds limit) override;
    int LastExitCode() const override { return m_lastExitCode; }

    int StepsRun() const { return m_stepsRun; }
    // True when a step ended with CConsoleRestart::kRefusedExitCode.
    bool AnyRefused() const { return m_anyRefused; }

private:
    void Report(const std::string& shown, int created, int exitCode);

    std::FILE* m_out;
    int m_stepCount;
    int m_stepsRun = 0;
    int m_lastExitCode = -1;
    bool m_anyRefused = false;
};

// Passes everything to the real result check and remembers what the connectivity check
// answered, which the exit status needs and the final box only words.
class CConnectivityWatch : public IConnectionChecker {
public:
    explicit CConnectivityWatch(IConnectionChecker& checker) : m_checker(checker) {}

    void BeginCheck(std::chrono::milliseconds limit) override { m_checker.BeginCheck(limit); }
    void EndCheck() override { m_checker.EndCheck(); }

    std::optional<WifiLink> WaitForNetwork(const std::string& ssid, const std::string& interfaceName,
                                           std::chrono::milliseconds limit) override {
        return m_checker.WaitForNetwork(ssid, interfaceName, limit);
    }
    std::optional<std::string> SavedConnectionInterface(const std::string& ssid) override {
        return m_checker.SavedConnectionInterface(ssid);
    }
    bool Activate(const std::string& ssid, const std::string& interfaceName) override {
        return m_checker.Activate(ssid, interfaceName);
    }
    nm::Connectivity CheckConnectivity() override {
        m_connectivity = m_checker.CheckConnectivity();
        return *m_connectivity;
    }

    // None when the check was not made (the network did not come back).
    std::optional<nm::Connectivity> Answer() const { return m_connectivity; }

private:
    IConnectionChecker& m_checker;
    std::optional<nm::Connectivity> m_connectivity;
};
