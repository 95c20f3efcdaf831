#include "restart/RestartController.h"

#include "base/EscapeText.h"
#include "base/Wipe.h"
#include "nm/NmAuthorization.h"
#include "process/ExitCodes.h"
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
      m_runner(*m_ownedRunner), m_clock(*m_ownedClock), m_checker(*m_ownedChecker),
      m_ownedPermissions(std::make_unique<CNmRestartPermissions>()), m_permissions(m_ownedPermissions.get()) {
}

CRestartController::CRestartController(IRestartView& view, CPasswordStore& store, ICommandRunner& runner,
                                       IPauseClock& clock, IConnectionChecker& checker,
                                       IRestartPermissions* permissions)
    : m_view(view), m_store(store), m_runner(runner), m_clock(clock), m_checker(checker),
      m_permissions(permissions) {}

namespace {

// Why the restart is not allowed, in the user's terms, from the answers that said no.
std::string RefusalText(const NmRestartPermissions& permissions) {
    std::string text = std::string(CRestartController::kNotAllowedText) + "\n\n";
    if (permissions.enableDisableWifi == NmPermission::No || permissions.networkControl == NmPermission::No)
        text += "Wi-Fi の再起動には、このコンピューターの画面の前でログインしている、アクティブなローカルの"
                "セッションが必要です。リモート接続や、切り替えて後ろに回したセッションからは再起動できません"
                "。\n";
    if (permissions.settingsModifySystem == NmPermission::No)
        text += "このユーザーには、保存されたネットワークの変更が許可されていません。\n";
    text += "管理者がこのユーザーを netdev グループに追加すると、アクティブなローカルのセッションから"
            "管理者のパスワードなしで再起動できるようになります。\n\n"
            "（NetworkManager: " +
            permissions.Text() + "）";
    return text;
}

// The final box's line for a step that was not allowed.
std::string RefusedStepLine(int step) {
    if (step == CRestartController::kKeyStep)
        return "新しいパスワードは、管理者の許可が得られなかったため保存されていません。";
    return "このユーザーには、手順 " + std::to_string(step) + " の Wi-Fi の操作が許可されませんでした。";
}

} // namespace

bool CRestartController::MayRestart(bool& keyNeedsPassword) {
    keyNeedsPassword = false;
    if (m_permissions == nullptr)
        return true;
    const std::optional<NmRestartPermissions> permissions = m_permissions->Ask();
    if (!permissions) {
        LogInfo("NetworkManager permissions: not known; NetworkManager decides at each step\n");
        return true;
    }
    LogInfo("NetworkManager permissions: %s\n", permissions->Text().c_str());
    if (permissions->AnyRefused()) {
        LogErrorEntry("The restart is not allowed for this user (%s); nothing was run\n",
                      permissions->Text().c_str());
        m_view.ShowWarning(RefusalText(*permissions), kAttemptedCaption);
        return false;
    }
    keyNeedsPassword = permissions->settingsModifySystem == NmPermission::Auth;
    return true;
}

CRestartController::~CRestartController() = default;

void CRestartController::OnBnClickedRestart() {
    // The waits keep the window painting; a click that still got through must not
    // start a second run inside the first.
    if (m_running)
        return;

    // Nothing is read from the window, saved or run before this: a user who may not
    // restart learns it at once and why.
    bool keyNeedsPassword = false;
    if (!MayRestart(keyNeedsPassword))
        return;

    const std::string ssid = m_view.SsidText();
    std::string password = m_view.PasswordText();
    const bool confirmed =
        keyNeedsPassword ? m_view.ConfirmRestartWithNote(ssid, kPasswordNote) : m_view.ConfirmRestart(ssid);
    if (!confirmed) {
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
    StepResults results;
    for (RestartStep& step : steps) {
        const int number = position + 1;
        // The runner gets its own copies; ours are wiped once the step has run.
        int created = 0;
        if (step.standardInput) {
            // The key step may wait for an administrator's password: its command gets
            // that long and its own time beyond it, the others the usual limit.
            created = keyNeedsPassword && number == kKeyStep
                          ? m_runner.RunWithInputFor(step.commandLine, *step.standardInput,
                                                     kPasswordWait + kKeyStepWork)
                          : m_runner.RunWithInput(step.commandLine, *step.standardInput);
            WipeString(*step.standardInput);
        } else {
            created = m_runner.Run(step.commandLine);
        }
        WipeString(step.commandLine);
        const int exitCode = m_runner.LastExitCode();
        if (exitCode == kExitAccessDenied)
            results.refused.push_back(number);
        if (number == kKeyStep && (created == 0 || exitCode > 0))
            results.keySaved = false;
        m_clock.Pause(step.pauseMs);
        m_view.SetProgressPosition(++position);
    }

    // The progress bar stays full while the result is looked at.
    const Outcome outcome = CheckConnection(ssid, results);

    m_view.EnablePasswordField(true);
    m_view.EnableRestartButton(true);
    std::string text = std::string(kAttemptedText) + "\n\n" + outcome.line;
    for (const int step : results.refused) {
        // Appended piece by piece: GCC 12 at -O3 takes "\n" + a string for an
        // overlapping copy (-Wrestrict) and the Release build stops.
        text += '\n';
        text += RefusedStepLine(step);
    }
    // Plain success only when everything asked for happened.
    if (outcome.connected && results.keySaved && results.refused.empty())
        m_view.ShowInformation(text, kAttemptedCaption);
    else
        m_view.ShowWarning(text, kAttemptedCaption);
    m_view.SetProgressPosition(0);
    m_running = false;
}

CRestartController::Outcome CRestartController::CheckConnection(const std::string& ssid,
                                                                const StepResults& steps) {
    // Whatever NetworkManager does, the final box comes soon after the waits' own limits.
    m_checker.BeginCheck(kComeBackWait + kReconnectWait + kCheckGrace);
    const Outcome outcome = CheckConnectionWithin(ssid, steps);
    m_checker.EndCheck();
    return outcome;
}

CRestartController::Outcome CRestartController::CheckConnectionWithin(const std::string& ssid,
                                                                      const StepResults& steps) {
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

    // Shown as the picker shows it: an SSID that is not UTF-8 must not read as another.
    const std::string quoted = "「" + EscapeText(ssid) + "」";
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
    // Connected with the old key is not the success the user asked for.
    if (!steps.keySaved)
        return {quoted + "に接続しましたが、新しいパスワードは保存されていません。", true};
    if (connectivity == nm::Connectivity::Full)
        return {quoted + "に接続しました。", true};
    // A check that was refused or failed tells nothing about the internet.
    if (connectivity == nm::Connectivity::Unknown)
        return {quoted + "に接続しました。インターネットに接続できるかどうかは分かりません。", true};
    return {quoted + "に接続しましたが、インターネットに接続できません。", true};
}

void CRestartController::OnCbnSelchangeSsid() {
    std::string password;
    const bool found = m_store.RecallPassword(m_view.SsidText(), password);
    m_view.SetPasswordText(found ? password : std::string());
    WipeString(password);
}
