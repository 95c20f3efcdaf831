#include "SimulatedWifi.h"
#include "log/LogFile.h"
#include "restart/HiddenCommandRunner.h"
#include "restart/RestartController.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const QByteArray kScenario = R"({
  "devices": [{"interface": "wlan0", "active": "Office",
               "access_points": [{"ssid": "Cafe \"Blue\" 100%", "bssid": "0A:00:00:00:00:02", "strength": 60,
                                  "security": "wpa2-psk"}]}],
  "connections": [{"id": "Office", "ssid": "Office", "key_mgmt": "wpa-psk", "psk": "office key"},
                  {"id": "Cafe \"Blue\" 100%", "ssid": "Cafe \"Blue\" 100%", "key_mgmt": "wpa-psk",
                   "psk": "stale key", "autoconnect": false}]
})";

// The window confirms at once; the clock does not wait but records what the
// simulated NetworkManager holds after each step.
class SimWindow : public IRestartView, public IPauseClock {
public:
    explicit SimWindow(const CSimulatedWifi& sim) : m_sim(sim) {}
    std::string ssid, password;
    std::vector<QString> activeAfterStep;
    std::string SsidText() const override { return ssid; }
    std::string PasswordText() const override { return password; }
    void SetPasswordText(const std::string& text) override { password = text; }
    void EnableRestartButton(bool) override {}
    void EnablePasswordField(bool) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    bool ConfirmRestart(const std::string&) override { return true; }
    void ShowInformation(const std::string&, const std::string&) override {}
    void Pause(int) override { activeAfterStep.push_back(m_sim.ActiveId("wlan0")); }

private:
    const CSimulatedWifi& m_sim;
};

TEST(RestartAgainstSimulation, ReconnectsWithTheTypedKeyAndRemembersIt) {
    CSimulatedWifi sim(kScenario);
    ASSERT_TRUE(sim.IsRunning());
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", sim.Address().toUtf8().constData(), 1);
    // The stand-ins live beside the program; this test program lives elsewhere.
    setenv("PATH", (STANDIN_FOLDER ":" + qEnvironmentVariable("PATH")).toUtf8().constData(), 1);

    const QString logPath = QString::fromStdString(CLogFile::ProgramFolder()) + CLogFile::kFileName;
    const qint64 logStart = QFile(logPath).size();

    SimWindow window(sim);
    window.ssid = "Cafe \"Blue\" 100%";
    window.password = "typed $(key) \\\" 100%";
    CPasswordStore store;
    CHiddenCommandRunner runner;
    CRestartController controller(window, store, runner, window);
    controller.OnBnClickedRestart();

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logStart);
    const QString entries = QString::fromUtf8(log.readAll());
    EXPECT_EQ(entries.count(QRegularExpression(R"(  \[INFO\]: Return=1, dwExitCode=0\n)")), 7)
        << entries.toStdString();
    EXPECT_FALSE(entries.contains("typed"));

    const QJsonObject cafe = sim.Connection("Cafe \"Blue\" 100%");
    EXPECT_EQ(cafe.value("802-11-wireless-security").toObject().value("psk").toString(),
              "typed $(key) \\\" 100%");
    EXPECT_TRUE(cafe.value("connection").toObject().value("autoconnect").toBool());
    ASSERT_EQ(window.activeAfterStep.size(), 7u);
    EXPECT_EQ(window.activeAfterStep[0], "");                   // disconnected
    EXPECT_EQ(window.activeAfterStep[4], "Cafe \"Blue\" 100%"); // connected with the typed key
    EXPECT_TRUE(sim.State().value("wireless_enabled").toBool());

    std::string recalled;
    CPasswordStore later;
    EXPECT_TRUE(later.RecallPassword("Cafe \"Blue\" 100%", recalled));
    EXPECT_EQ(recalled, "typed $(key) \\\" 100%");
}

} // namespace
