#pragma once

#include "restart/CommandRunner.h"
#include "restart/PasswordStore.h"
#include "restart/PauseClock.h"
#include "restart/RestartView.h"

#include <memory>

// The restart button's and the SSID picker's handlers, run on the window's behalf:
// the window forwards its notifications here and implements IRestartView.
class CRestartController {
public:
    // Production parts: hidden child processes, event-loop pauses, the CryptoReg store.
    explicit CRestartController(IRestartView& view);
    // Chosen parts, for tests: the controller uses them but does not own them.
    CRestartController(IRestartView& view, CPasswordStore& store, ICommandRunner& runner, IPauseClock& clock);
    ~CRestartController();
    CRestartController(const CRestartController&) = delete;
    CRestartController& operator=(const CRestartController&) = delete;

    // Confirms, saves the password, runs the seven steps with their pauses and the
    // progress bar, then reports that the restart was attempted. Cancel changes nothing.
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

private:
    IRestartView& m_view;
    std::unique_ptr<CPasswordStore> m_ownedStore;
    std::unique_ptr<ICommandRunner> m_ownedRunner;
    std::unique_ptr<IPauseClock> m_ownedClock;
    CPasswordStore& m_store;
    ICommandRunner& m_runner;
    IPauseClock& m_clock;
    bool m_running = false;
};
