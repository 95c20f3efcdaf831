#include "log/LogFile.h"
#include "process/HiddenCommandRunner.h"
#include "restart/NmConnectionChecker.h"
#include "restart/RestartController.h"
#include "tests/sim/SimulatedWifi.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdlib>

namespace {

// The result check follows NetworkManager's signals in local event loops: each case
// runs with an application object of its own.
class TestApplication {
public:
    TestApplication() : m_application(m_argc, m_argv) {}
    QCoreApplication* get() { return &m_application; }

private:
    int m_argc = 1;
    char m_name[17] = "restart_sim_test";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_application;
};

const QByteArray kScenario = R"({
  "devices": [{"interface": "wlan0", "active": "Office",
               "access_points": [{"ssid": "Cafe \"Blue\" 100%", "bssid": "0A:00:00:00:00:02", "strength": 60,
                                  "security": "wpa2-psk"},
                                 {"ssid": "Office", "bssid": "0A:00:00:00:00:03", "strength": 70,
                                  "security": "wpa2-psk"}]}],
  "connections": [{"id": "Office", "ssid": "Office", "key_mgmt": "wpa-psk", "psk": "office key"},
                  {"id": "Cafe \"Blue\" 100%", "ssid": "Cafe \"Blue\" 100%", "key_mgmt": "wpa-psk",
                   "psk": "stale key", "autoconnect": false}]
})";

// The window confirms at once; the clock waits as the restart asks, in real time
// (the simulation's changes take time, as on a real system), then records which
// connection the simulated NetworkManager has active.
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
    void ShowInformation(const std::string& text, const std::string&) override { finalText = text; }
    void ShowWarning(const std::string& text, const std::string&) override { finalText = "warning: " + text; }
    std::string finalText;
    void Pause(int milliseconds) override {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        activeAfterStep.push_back(m_sim.ActiveId("wlan0"));
    }

private:
    const CSimulatedWifi& m_sim;
};

// Put before cmd and netsh on the search path: records each call's arguments and
// standard input, then hands over to the real program with the same of both. The
// runner gives input only once asked for it on the input's socket, as netsh does.
constexpr char kRecorder[] = R"(#!/bin/sh
call=$(mktemp "$RECORD/call.XXXXXX")
printf '%s\0' "${0##*/}" "$@" > "$call.argv"
if [ -S /dev/stdin ]; then printf '?' >&0; fi
cat > "$call.input"
exec "$STANDINS/${0##*/}" "$@" < "$call.input"
)";

struct RecordedCall {
    QByteArray arguments; // each followed by a zero byte
    QByteArray input;
};

std::vector<RecordedCall> RecordedCalls(const QString& folder) {
    std::vector<RecordedCall> calls;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({"*.argv"}, QDir::Files)) {
        QFile arguments(dir.filePath(name));
        QFile input(dir.filePath(name.chopped(5) + ".input"));
        if (arguments.open(QIODevice::ReadOnly) && input.open(QIODevice::ReadOnly))
            calls.push_back({arguments.readAll(), input.readAll()});
    }
    return calls;
}

TEST(RestartAgainstSimulation, ReconnectsWithTheTypedKeyAndRemembersIt) {
    CSimulatedWifi sim(kScenario);
    ASSERT_TRUE(sim.IsRunning());
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", sim.Address().toUtf8().constData(), 1);
    // The stand-ins live beside the program; this test program lives elsewhere. The
    // recorders come first, so every command the runner starts goes through them.
    QTemporaryDir recorders;
    const QString record = recorders.filePath("calls");
    ASSERT_TRUE(QDir().mkpath(record));
    for (const char* name : {"cmd", "netsh"}) {
        QFile recorder(recorders.filePath(name));
        ASSERT_TRUE(recorder.open(QIODevice::WriteOnly));
        recorder.write(kRecorder);
        recorder.close();
        recorder.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    setenv("RECORD", record.toUtf8().constData(), 1);
    setenv("STANDINS", STANDIN_FOLDER, 1);
    setenv("PATH",
           (recorders.path() + ":" STANDIN_FOLDER ":" + qEnvironmentVariable("PATH")).toUtf8().constData(),
           1);

    const QString logPath = QString::fromStdString(CLogFile::ProgramFolder()) + CLogFile::kFileName;
    const qint64 logStart = QFile(logPath).size();

    SimWindow window(sim);
    window.ssid = "Cafe \"Blue\" 100%";
    window.password = "typed $(key) \\\" 100%";
    CPasswordStore store;
    CHiddenCommandRunner runner;
    TestApplication application;
    CNmConnectionChecker checker;
    CRestartController controller(window, store, runner, window, checker);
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
    EXPECT_EQ(window.activeAfterStep[0], ""); // disconnected
    // Step 1's disconnect is a user's: as on the real daemon, the radio's restart does not
    // bring the last one back; only step 5's activation does away with it.
    EXPECT_EQ(window.activeAfterStep[2], "");
    EXPECT_EQ(window.activeAfterStep[4], "Cafe \"Blue\" 100%"); // connected with the typed key
    EXPECT_EQ(window.activeAfterStep[5], "");                   // radio off
    // Radio on: the chosen network, now the latest and set to connect automatically,
    // comes back with the typed key.
    EXPECT_EQ(window.activeAfterStep[6], "Cafe \"Blue\" 100%");
    EXPECT_EQ(sim.ActiveId("wlan0"), "Cafe \"Blue\" 100%");
    EXPECT_TRUE(sim.State().value("wireless_enabled").toBool());
    // Back by itself: no second activation, and the final box says so.
    EXPECT_TRUE(
        entries.contains("[INFO]: After the restart: wlan0 is connected to SSID[Cafe \"Blue\" 100%]\n"))
        << entries.toStdString();
    EXPECT_FALSE(entries.contains("again"));
    EXPECT_EQ(window.finalText.rfind("Wi-Fi の再起動を試みました\n\n「Cafe \"Blue\" 100%」に接続しました", 0),
              0u)
        << window.finalText;

    // The key travelled on step 4's standard input only, never on a command line.
    const std::vector<RecordedCall> calls = RecordedCalls(record);
    ASSERT_EQ(calls.size(), 7u);
    int keyCalls = 0;
    for (const RecordedCall& call : calls) {
        EXPECT_FALSE(call.arguments.contains("typed")) << call.arguments.toStdString();
        if (call.arguments.contains(QByteArray("keyMaterial=*\0", 14))) {
            ++keyCalls;
            EXPECT_TRUE(call.arguments.startsWith(QByteArray("netsh\0wlan\0set\0profileparameter\0", 32)));
            EXPECT_EQ(call.input, "typed $(key) \\\" 100%");
        } else {
            EXPECT_EQ(call.input, "") << call.arguments.toStdString();
        }
    }
    EXPECT_EQ(keyCalls, 1);

    std::string recalled;
    CPasswordStore later;
    EXPECT_TRUE(later.RecallPassword("Cafe \"Blue\" 100%", recalled));
    EXPECT_EQ(recalled, "typed $(key) \\\" 100%");
}

} // namespace

namespace {

// The system bus going away before the check or while it waits: the check ends at
// once with nothing found, every later call fails like any other, and nothing aborts
// (asked to listen to a signal on a bus that has gone, QtDBus aborts the process).
TEST(ResultCheckAgainstSimulation, ABusThatGoesAwayIsAFailedCallLikeAnyOther) {
    using namespace std::chrono_literals;
    TestApplication application;
    const struct Case {
        const char* name;
        bool goneBeforeTheCheck;
    } cases[] = {{"gone before the check", true}, {"gone while the check waits", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSimulatedWifi sim(kScenario);
        ASSERT_TRUE(sim.IsRunning());
        const QString connectionName = QStringLiteral("check-bus-gone-") + c.name;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(sim.Address(), connectionName);
            ASSERT_TRUE(bus.isConnected());
            CNmConnectionChecker checker(bus);
            checker.BeginCheck(40s);
            if (c.goneBeforeTheCheck) {
                sim.Stop();
                QElapsedTimer noticed;
                noticed.start();
                while (bus.isConnected() && noticed.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                ASSERT_FALSE(bus.isConnected());
            } else {
                QTimer::singleShot(1000, application.get(), [&sim] { sim.Stop(); });
            }
            QElapsedTimer waited;
            waited.start();
            // No device is ever on this network: only the bus's going can end the wait early.
            const std::optional<WifiLink> link = checker.WaitForNetwork("Nowhere", {}, 15s);
            EXPECT_LT(waited.elapsed(), 10000) << "the wait ran on after the bus had gone";
            EXPECT_FALSE(link && link->onChosenNetwork);
            EXPECT_FALSE(checker.SavedConnectionInterface("Office"));
            EXPECT_FALSE(checker.Activate("Office", "wlan0"));
            EXPECT_EQ(checker.CheckConnectivity(), nm::Connectivity::Unknown);
            checker.EndCheck();
        }
        QDBusConnection::disconnectFromBus(connectionName);
    }
}

// The check as a whole ends by its bound, whatever is left of a single wait: the wait
// for a network that never comes is cut short, every call after it fails at once
// (against the simulation, the connectivity check would answer "full" and the
// activation succeed), and the log has one Error entry for it.
TEST(ResultCheckAgainstSimulation, ItsWholeBoundCutsTheWaitsAndCallsWithOneErrorEntry) {
    using namespace std::chrono_literals;
    TestApplication application;
    CSimulatedWifi sim(kScenario);
    ASSERT_TRUE(sim.IsRunning());
    const QString logPath = QString::fromStdString(CLogFile::ProgramFolder()) + CLogFile::kFileName;
    const qint64 logStart = QFile(logPath).size();
    const QString connectionName = QStringLiteral("check-bound");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(sim.Address(), connectionName);
        ASSERT_TRUE(bus.isConnected());
        CNmConnectionChecker checker(bus);
        QElapsedTimer waited;
        waited.start();
        checker.BeginCheck(2s);
        // wlan0 stays on Office: only the check's bound can end this wait before its 15 s.
        const std::optional<WifiLink> link = checker.WaitForNetwork("Nowhere", {}, 15s);
        EXPECT_GE(waited.elapsed(), 2000);
        EXPECT_LT(waited.elapsed(), 10000) << "the wait ran on past the check's bound";
        EXPECT_FALSE(link && link->onChosenNetwork);
        EXPECT_EQ(checker.CheckConnectivity(), nm::Connectivity::Unknown);
        EXPECT_FALSE(checker.Activate("Office", "wlan0"));
        checker.EndCheck();
    }
    QDBusConnection::disconnectFromBus(connectionName);

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logStart);
    const QString entries = QString::fromUtf8(log.readAll());
    EXPECT_EQ(entries.count("[ERROR]: The check after the restart did not end within 2 seconds; the rest was "
                            "skipped\n"),
              1)
        << entries.toStdString();
}

} // namespace
