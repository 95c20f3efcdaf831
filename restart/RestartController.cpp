#include "restart/RestartController.h"

#include "base/EscapeText.h"
#include "base/Wipe.h"
#include "process/HiddenCommandRunner.h"
#include "restart/EventLoopClock.h"
#include "restart/NmConnectionChecker.h"
#include "restart/RestartCommands.h"

#include "log/Log.h"

CRestartController::CRestartController(IRestartView& view)
    : m_view(view), m_ownedStore(std::make_unique<CPasswordStore>()),
      m_ownedRunner(std::make_unique<CHiddenCommandRunner>()),
      m_ownedClock(std::make_unique<CEventLoopClock>()),
      m_ownedChecker(std::make_unique<CNmConnectionChecker>()), m_store(*m_ownedStore),
      m_runner(*m_ownedRunner), m_clock(*m_ownedClock), m_checker(*m_ownedChecker) {}

CRestartController::CRestartController(IRestartView& view, CPasswordStore& store, ICommandRunner& runner,
                                       IPauseClock& clock, IConnectionChecker& checker)
    : m_view(view), m_store(store), m_runner(runner), m_clock(clock), m_checker(checker) {}

CRestartController::~CRestartController() = default;

void CRestartController::OnBnClickedRestart() {
    // The waits keep the window painting; a click that still got through must not
    // start a second run inside the first.
    if (m_running)
        return;

    const std::string ssid = m_view.SsidText();
    std::string password = m_view.PasswordText();
    if (!m_view.ConfirmRestart(ssid)) {
        WipeString(password);
        return;
    }

    m_running = true;
    m_view.SetProgressRange(0, kStepCount);
    m_view.EnableRestartButton(false);
    m_view.EnablePasswordField(false);

    m_store.SavePassword(ssid, password);

    std::vector<RestartStep> steps = BuildRestartSteps(ssid, password);
    WipeString(password);
    int position = 0;
    for (RestartStep& step : steps) {
        // The runner gets its own copies; ours are wiped once the step has run.
        if (step.standardInput) {
            m_runner.RunWithInput(step.commandLine, *step.standardInput);
            WipeString(*step.standardInput);
        } else {
            m_runner.Run(step.commandLine);
        }
        WipeString(step.commandLine);
        m_clock.Pause(step.pauseMs);
        m_view.SetProgressPosition(++position);
    }

    // The progress bar stays full while the result is looked at.
    const Outcome outcome = CheckConnection(ssid);

    m_view.EnablePasswordField(true);
    m_view.EnableRestartButton(true);
    const std::string text = std::string(kAttemptedText) + "\n\n" + outcome.line;
    if (outcome.connected)
        m_view.ShowInformation(text, kAttemptedCaption);
    else
        m_view.ShowWarning(text, kAttemptedCaption);
    m_view.SetProgressPosition(0);
    m_running = false;
}

CRestartController::Outcome CRestartController::CheckConnection(const std::string& ssid) {
    // Whatever NetworkManager does, the final box comes soon after the waits' own limits.
    m_checker.BeginCheck(kComeBackWait + kReconnectWait + kCheckGrace);
    const Outcome outcome = CheckConnectionWithin(ssid);
    m_checker.EndCheck();
    return outcome;
}

CRestartController::Outcome CRestartController::CheckConnectionWithin(const std::string& ssid) {
    // NetworkManager reconnects by itself once the radio is back; give it the time.
    std::optional<WifiLink> link = m_checker.WaitForNetwork(ssid, {}, kComeBackWait);
    if (!(link && link->onChosenNetwork)) {
        if (const std::optional<std::string> target = m_checker.SavedConnectionInterface(ssid)) {
            LogInfo("Connecting %s to SSID[%s] again\n", EscapeText(*target).c_str(),
                    EscapeText(ssid).c_str());
            m_checker.Activate(ssid, *target);
            link = m_checker.WaitForNetwork(ssid, *target, kReconnectWait);
        }
    }

    const std::string quoted = "「" + ssid + "」";
    if (!(link && link->onChosenNetwork)) {
        const std::string interfaceName = link ? link->interfaceName : kFallbackInterface;
        LogErrorEntry("After the restart: %s is not connected to SSID[%s] (state %u)\n",
                      EscapeText(interfaceName).c_str(), EscapeText(ssid).c_str(),
                      link ? static_cast<unsigned>(link->deviceState) : 0u);
        return {quoted + "に接続できませんでした。", false};
    }

    LogInfo("After the restart: %s is connected to SSID[%s]\n", EscapeText(link->interfaceName).c_str(),
            EscapeText(ssid).c_str());
    const nm::Connectivity connectivity = m_checker.CheckConnectivity();
    LogInfo("Internet connectivity: %s\n", nm::ConnectivityName(connectivity));
    if (connectivity == nm::Connectivity::Full || connectivity == nm::Connectivity::Unknown)
        return {quoted + "に接続しました。", true};
    return {quoted + "に接続しましたが、インターネットに接続できません。", true};
}

void CRestartController::OnCbnSelchangeSsid() {
    std::string password;
    const bool found = m_store.RecallPassword(m_view.SsidText(), password);
    m_view.SetPasswordText(found ? password : std::string());
    WipeString(password);
}
