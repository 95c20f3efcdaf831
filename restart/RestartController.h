#pragma once

#include "process/CommandRunner.h"
#include "restart/ConnectionChecker.h"
#include "restart/PauseClock.h"
#include "restart/RestartPermissions.h"
#include "restart/RestartView.h"
#include "store/PasswordStore.h"

#include <memory>
#include <vector>

// The restart button's and the SSID picker's handlers, run on the window's behalf:
// the window forwards its notifications here and implements IRestartView.
class CRestartController {
public:
    // Production parts: hidden child processes, event-loop pauses, the CryptoReg store,
    // NetworkManager for the result.
    explicit CRestartController(IRestartView& view);
    // Chosen parts, for tests: the controller uses them but does not own them. Without
    // permissions, none are asked for and NetworkManager decides at each step.
    CRestartController(IRestartView& view, CPasswordStore& store, ICommandRunner& runner, IPauseClock& clock,
                       IConnectionChecker& checker, IRestartPermissions* permissions = nullptr);
    ~CRestartController();
    CRestartController(const CRestartController&) = delete;
    CRestartController& operator=(const CRestartController&) = delete;

    // Asks NetworkManager what this user may do (a refusal ends it there, with a box
    // saying why), confirms, saves the password, runs the seven steps with their pauses
    // and the progress bar, checks whether the chosen network came back, then reports
    // that the restart was attempted, how it ended and what was refused. Cancel changes
    // nothing.
    void OnBnClickedRestart();
    // Fills the password field with the password saved for the picker's SSID, or
    // empties it when there is none.
    void OnCbnSelchangeSsid();

    // True from the confirmation's OK until the handler returns; the window ignores
    // its close requests meanwhile.
    bool IsRunning() const { return m_running; }

    static constexpr int kStepCount = 7;
    static constexpr const char* kAttemptedText = "Wi-Fi の再起動を試みました";
    static constexpr const char* kAttemptedCaption = "Wi-Fi再起動";
    // How long NetworkManager gets to reconnect by itself after the radio is back, and
    // then to activate the saved connection when asked.
    static constexpr std::chrono::seconds kComeBackWait{15};
    static constexpr std::chrono::seconds kReconnectWait{20};
    // What the check may take beyond those waits, for its calls to NetworkManager.
    static constexpr std::chrono::seconds kCheckGrace{5};
    // Used for the interface when there is no Wi-Fi interface to name: the one the
    // restart's commands address.
    static constexpr const char* kFallbackInterface = "Wi-Fi";
    // The key step's command waits up to kPasswordWait for an administrator's password
    // where one is needed; it gets this long beyond that for its own work.
    static constexpr std::chrono::seconds kKeyStepWork{30};
    static constexpr int kKeyStep = 4;
    static constexpr const char* kNotAllowedText = "このユーザーには Wi-Fi の再起動が許可されていません。";
    static constexpr const char* kPasswordNote =
        "パスワードの保存には管理者のパスワードが必要です。確認の画面が表示されたら入力してください。";

private:
    struct Outcome {
        std::string line; // the final box's line below its first
        bool connected = false;
    };
    // How the steps went, as their exit codes told.
    struct StepResults {
        bool keySaved = true;
        std::vector<int> refused; // step numbers, in order
    };
    // Looks at the chosen network after the steps, logs what it finds and says what
    // the final box adds; bounded as a whole.
    Outcome CheckConnection(const std::string& ssid, const StepResults& steps);
    Outcome CheckConnectionWithin(const std::string& ssid, const StepResults& steps);
    // Asks what this user may do and logs it; false (after a box saying why) when the
    // restart is not allowed. `keyNeedsPassword` tells whether saving the key will ask
    // for an administrator's password.
    bool MayRestart(bool& keyNeedsPassword);

    IRestartView& m_view;
    std::unique_ptr<CPasswordStore> m_ownedStore;
    std::unique_ptr<ICommandRunner> m_ownedRunner;
    std::unique_ptr<IPauseClock> m_ownedClock;
    std::unique_ptr<IConnectionChecker> m_ownedChecker;
    CPasswordStore& m_store;
    ICommandRunner& m_runner;
    IPauseClock& m_clock;
    IConnectionChecker& m_checker;
    std::unique_ptr<IRestartPermissions> m_ownedPermissions;
    IRestartPermissions* m_permissions = nullptr;
    bool m_running = false;
};
