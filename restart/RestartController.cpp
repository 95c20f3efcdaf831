#include "restart/RestartController.h"

#include "restart/EventLoopClock.h"
#include "restart/HiddenCommandRunner.h"
#include "restart/RestartCommands.h"
#include "restart/Wipe.h"

CRestartController::CRestartController(IRestartView& view)
    : m_view(view), m_ownedStore(std::make_unique<CPasswordStore>()),
      m_ownedRunner(std::make_unique<CHiddenCommandRunner>()),
      m_ownedClock(std::make_unique<CEventLoopClock>()), m_store(*m_ownedStore), m_runner(*m_ownedRunner),
      m_clock(*m_ownedClock) {}

CRestartController::CRestartController(IRestartView& view, CPasswordStore& store, ICommandRunner& runner,
                                       IPauseClock& clock)
    : m_view(view), m_store(store), m_runner(runner), m_clock(clock) {}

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

    m_view.EnablePasswordField(true);
    m_view.EnableRestartButton(true);
    m_view.ShowInformation(kAttemptedText, kAttemptedCaption);
    m_view.SetProgressPosition(0);
    m_running = false;
}

void CRestartController::OnCbnSelchangeSsid() {
    std::string password;
    const bool found = m_store.RecallPassword(m_view.SsidText(), password);
    m_view.SetPasswordText(found ? password : std::string());
    WipeString(password);
}
