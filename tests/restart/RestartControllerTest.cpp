#include "restart/RestartController.h"
#include "process/CommandLine.h"
#include "restart/EventLoopClock.h"

#include "log/LogFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

// Window, runner and clock in one, each call written to one journal so the test
// sees the order of everything the sequence does.
class Recorder : public IRestartView,
                 public ICommandRunner,
                 public IPauseClock,
                 public IConnectionChecker,
                 public IRestartPermissions {
public:
    // What the result check finds: one link per wait, in order (the last repeats);
    // the interface a saved connection could use; the connectivity.
    std::vector<std::optional<WifiLink>> links{WifiLink{"wlan0", nm::DeviceState::Activated, true}};
    std::optional<std::string> savedOn;
    nm::Connectivity connectivity = nm::Connectivity::Full;
    size_t waits = 0;

    std::string ssid;
    std::string password;
    bool confirm = true;
    Journal journal;
    std::vector<std::string> commandLines;
    std::vector<std::optional<std::string>> inputs;  // each command's standard input, if any
    std::function<void()> duringRun;                 // called inside each runner call
    std::vector<int> exitCodes;                      // per step; -1 (not known) where none is given
    std::optional<NmRestartPermissions> permissions; // what Ask() answers

    std::string SsidText() const override { return ssid; }
    std::string PasswordText() const override { return password; }
    void SetPasswordText(const std::string& text) override {
        password = text;
        journal.push_back("field=" + text);
    }
    void EnableRestartButton(bool enable) override { journal.push_back(enable ? "button on" : "button off"); }
    void EnablePasswordField(bool enable) override { journal.push_back(enable ? "field on" : "field off"); }
    void SetProgressRange(int lower, int upper) override {
        journal.push_back("range " + std::to_string(lower) + ".." + std::to_string(upper));
    }
    void SetProgressPosition(int position) override { journal.push_back("pos " + std::to_string(position)); }
    bool ConfirmRestart(const std::string& text) override {
        journal.push_back("confirm " + text);
        return confirm;
    }
    bool ConfirmRestartWithNote(const std::string& text, const std::string& note) override {
        journal.push_back("confirm " + text + " / " + note);
        return confirm;
    }
    void ShowInformation(const std::string& text, const std::string& caption) override {
        journal.push_back("message " + text + " | " + caption);
    }
    int Run(std::string commandLine) override { return Record(commandLine, std::nullopt); }
    int RunWithInput(std::string commandLine, std::string standardInput) override {
        return Record(commandLine, standardInput);
    }
    int RunWithInputFor(std::string commandLine, std::string standardInput,
                        std::chrono::seconds limit) override {
        journal.push_back("limit " + std::to_string(limit.count()));
        return Record(commandLine, standardInput);
    }
    int LastExitCode() const override {
        return commandLines.size() <= exitCodes.size() ? exitCodes[commandLines.size() - 1] : -1;
    }
    int Record(const std::string& commandLine, const std::optional<std::string>& standardInput) {
        journal.push_back("run " + std::to_string(commandLines.size() + 1));
        commandLines.push_back(commandLine);
        inputs.push_back(standardInput);
        if (duringRun)
            duringRun();
        return 1;
    }
    void Pause(int milliseconds) override { journal.push_back("pause " + std::to_string(milliseconds)); }
    void ShowWarning(const std::string& text, const std::string& caption) override {
        journal.push_back("warning " + text + " | " + caption);
    }
    std::optional<WifiLink> WaitForNetwork(const std::string& text, const std::string& interfaceName,
                                           std::chrono::milliseconds limit) override {
        journal.push_back("wait " + text + " [" + interfaceName + "] " + std::to_string(limit.count()));
        const std::optional<WifiLink> link = links[std::min(waits, links.size() - 1)];
        ++waits;
        return link;
    }
    std::optional<std::string> SavedConnectionInterface(const std::string& text) override {
        journal.push_back("saved " + text);
        return savedOn;
    }
    bool Activate(const std::string& text, const std::string& interfaceName) override {
        journal.push_back("activate " + text + " [" + interfaceName + "]");
        return true;
    }
    void BeginCheck(std::chrono::milliseconds limit) override {
        journal.push_back("bound " + std::to_string(limit.count()));
    }
    void EndCheck() override { journal.push_back("unbound"); }
    nm::Connectivity CheckConnectivity() override {
        journal.push_back("connectivity");
        return connectivity;
    }
    std::optional<NmRestartPermissions> Ask() override {
        journal.push_back("permissions");
        return permissions;
    }
};

class RestartControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        setenv("XDG_CONFIG_HOME", m_home.path().toUtf8().constData(), 1);
        // The store asks the session bus for a keyring: never the desktop's, where
        // the test's secrets would stay behind in the user's login keyring.
        setenv("DBUS_SESSION_BUS_ADDRESS",
               ("unix:path=" + m_home.filePath("no-session-bus")).toUtf8().constData(), 1);
    }

    QTemporaryDir m_home;
    Recorder m_window;
    CPasswordStore m_store; // the real store, with the build's key string
    CRestartController m_controller{m_window, m_store, m_window, m_window, m_window};
};

TEST_F(RestartControllerTest, RunsTheSevenStepsInOrder) {
    m_window.ssid = "Home Net";
    m_window.password = "secret pw";
    std::string recalledDuringFirstStep = "<none>";
    bool runningDuringSteps = true;
    m_window.duringRun = [&] {
        runningDuringSteps = runningDuringSteps && m_controller.IsRunning();
        if (m_window.commandLines.size() == 1)
            m_store.RecallPassword("Home Net", recalledDuringFirstStep);
    };
    m_controller.OnBnClickedRestart();

    const Journal expected = {
        "confirm Home Net",
        "range 0..7",
        "button off",
        "field off",
        "run 1",
        "pause 1000",
        "pos 1",
        "run 2",
        "pause 1000",
        "pos 2",
        "run 3",
        "pause 1000",
        "pos 3",
        "run 4",
        "pause 1000",
        "pos 4",
        "run 5",
        "pause 1000",
        "pos 5",
        "run 6",
        "pause 1000",
        "pos 6",
        "run 7",
        "pause 5000",
        "pos 7",
        "bound 40000",
        "wait Home Net [] 15000",
        "connectivity",
        "unbound",
        "field on",
        "button on",
        "message Wi-Fi の再起動を試みました\n\n「Home Net」に接続しました。 | Wi-Fi再起動",
        "pos 0",
    };
    EXPECT_EQ(m_window.journal, expected);
    const std::vector<std::string> commands = {
        "cmd /c netsh wlan disconnect",
        "cmd /c netsh interface set interface name=Wi-Fi admin=disabled",
        "cmd /c powershell Restart-NetAdapter -Name Wi-Fi",
        R"(netsh wlan set profileparameter name="Home Net" keyMaterial=* connectionmode=auto)",
        R"(netsh wlan connect name="Home Net")",
        "cmd /c netsh interface set interface Wi-Fi disable",
        "cmd /c netsh interface set interface Wi-Fi enabled",
    };
    EXPECT_EQ(m_window.commandLines, commands);
    // The key goes to step 4 on its standard input; every other step reads nothing.
    const std::vector<std::optional<std::string>> inputs = {
        std::nullopt, std::nullopt, std::nullopt, "secret pw", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(m_window.inputs, inputs);
    // Saved before any command ran.
    EXPECT_EQ(recalledDuringFirstStep, "secret pw");
    EXPECT_TRUE(runningDuringSteps);
    EXPECT_FALSE(m_controller.IsRunning());
}

// The log's bytes written since `offset`. The log may have been moved aside meanwhile
// (it is rotated at 10 MiB, and other test programs write to it too): then the rest
// of the earlier generation and the whole new log.
QByteArray LogSince(qint64 offset) {
    const QString path = QString::fromStdString(CLogFile::ProgramFolder()) + CLogFile::kFileName;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    if (log.size() >= offset && log.seek(offset))
        return log.readAll();
    QFile earlier(path + ".1");
    if (!earlier.open(QIODevice::ReadOnly) || !earlier.seek(offset))
        return log.readAll();
    return earlier.readAll() + log.readAll();
}

// The result check's log entries written since `offset`, without their timestamps.
// Other test programs share the folder and so the log: their entries are left out.
std::string CheckEntriesSince(qint64 offset) {
    std::string entries;
    for (const QByteArray& line : LogSince(offset).split('\n')) {
        const QByteArray entry = line.mid(line.indexOf("  [") + 2);
        for (const char* text : {"After the restart: ", "Connecting ", "Internet connectivity: "})
            if (entry.contains(text))
                entries += entry.toStdString() + "\n";
    }
    return entries;
}

qint64 LogSize() {
    return QFile(QString::fromStdString(CLogFile::ProgramFolder()) + CLogFile::kFileName).size();
}

// After the steps: how the network came back (or did not), what is logged, and what
// the final box says with which icon.
TEST_F(RestartControllerTest, TheResultCheckLogsAndReportsHowTheNetworkCameBack) {
    const WifiLink connected{"wlan0", nm::DeviceState::Activated, true};
    const WifiLink waiting{"wlan0", nm::DeviceState::Disconnected, false};
    const WifiLink elsewhere{"wlan0", nm::DeviceState::Activated, false}; // activated, but on another network
    struct Case {
        const char* name;
        std::vector<std::optional<WifiLink>> links;
        std::optional<std::string> savedOn;
        nm::Connectivity connectivity;
        Journal check; // the journal between "pos 7" and "field on"
        std::string log;
        std::string box;
    } cases[] = {
        {"back by itself",
         {connected},
         std::nullopt,
         nm::Connectivity::Full,
         {"wait Café [] 15000", "connectivity"},
         "[INFO]: After the restart: wlan0 is connected to SSID[Café]\n[INFO]: Internet connectivity: full\n",
         "message Wi-Fi の再起動を試みました\n\n「Café」に接続しました。"},
        {"back after the reconnect",
         {elsewhere, connected},
         "wlan0",
         nm::Connectivity::Full,
         {"wait Café [] 15000", "saved Café", "activate Café [wlan0]", "wait Café [wlan0] 20000",
          "connectivity"},
         "[INFO]: Connecting wlan0 to SSID[Café] again\n"
         "[INFO]: After the restart: wlan0 is connected to SSID[Café]\n[INFO]: Internet connectivity: full\n",
         "message Wi-Fi の再起動を試みました\n\n「Café」に接続しました。"},
        {"never back",
         {waiting},
         "wlan0",
         nm::Connectivity::Full,
         {"wait Café [] 15000", "saved Café", "activate Café [wlan0]", "wait Café [wlan0] 20000"},
         "[INFO]: Connecting wlan0 to SSID[Café] again\n"
         "[ERROR]: After the restart: wlan0 is not connected to SSID[Café] (state 30)\n",
         "warning Wi-Fi の再起動を試みました\n\n「Café」に接続できませんでした。"},
        {"back behind a portal",
         {connected},
         std::nullopt,
         nm::Connectivity::Portal,
         {"wait Café [] 15000", "connectivity"},
         "[INFO]: After the restart: wlan0 is connected to SSID[Café]\n[INFO]: Internet connectivity: "
         "portal\n",
         "message Wi-Fi の再起動を試みました\n\n「Café」に接続しましたが、インターネットに接続できません。"},
        {"limited",
         {connected},
         std::nullopt,
         nm::Connectivity::Limited,
         {"wait Café [] 15000", "connectivity"},
         "[INFO]: After the restart: wlan0 is connected to SSID[Café]\n[INFO]: Internet connectivity: "
         "limited\n",
         "message Wi-Fi の再起動を試みました\n\n「Café」に接続しましたが、インターネットに接続できません。"},
        {"no internet",
         {connected},
         std::nullopt,
         nm::Connectivity::None,
         {"wait Café [] 15000", "connectivity"},
         "[INFO]: After the restart: wlan0 is connected to SSID[Café]\n[INFO]: Internet connectivity: none\n",
         "message Wi-Fi の再起動を試みました\n\n「Café」に接続しましたが、インターネットに接続できません。"},
        {"connectivity unknown",
         {connected},
         std::nullopt,
         nm::Connectivity::Unknown,
         {"wait Café [] 15000", "connectivity"},
         "[INFO]: After the restart: wlan0 is connected to SSID[Café]\n[INFO]: Internet connectivity: "
         "unknown\n",
         // A refused or failed check says nothing about the internet: never plain success.
         "message Wi-Fi "
         "の再起動を試みました\n\n「Café」に接続しました。インターネットに接続できるかどうかは分かりません"
         "。"},
        {"not back, nothing saved to reconnect with",
         {waiting},
         std::nullopt,
         nm::Connectivity::Full,
         {"wait Café [] 15000", "saved Café"},
         "[ERROR]: After the restart: wlan0 is not connected to SSID[Café] (state 30)\n",
         "warning Wi-Fi の再起動を試みました\n\n「Café」に接続できませんでした。"},
        {"no Wi-Fi interface at all",
         {std::nullopt},
         std::nullopt,
         nm::Connectivity::Full,
         {"wait Café [] 15000", "saved Café"},
         "[ERROR]: After the restart: Wi-Fi is not connected to SSID[Café] (state 0)\n",
         "warning Wi-Fi の再起動を試みました\n\n「Café」に接続できませんでした。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder window;
        window.ssid = "Café";
        window.links = c.links;
        window.savedOn = c.savedOn;
        window.connectivity = c.connectivity;
        CRestartController controller(window, m_store, window, window, window);
        const qint64 logStart = LogSize();
        controller.OnBnClickedRestart();

        const auto from = std::find(window.journal.begin(), window.journal.end(), "pos 7");
        const auto to = std::find(window.journal.begin(), window.journal.end(), "field on");
        ASSERT_LT(from, to);
        // The check is bounded as a whole: its waits' limits and 5 s for its calls.
        Journal bounded{"bound 40000"};
        bounded.insert(bounded.end(), c.check.begin(), c.check.end());
        bounded.push_back("unbound");
        EXPECT_EQ(Journal(from + 1, to), bounded);
        EXPECT_EQ(window.journal.back(), "pos 0");
        EXPECT_EQ(window.journal[window.journal.size() - 2], c.box + " | Wi-Fi再起動");
        // The runner is a recorder here, so the check's entries are the only ones.
        EXPECT_EQ(CheckEntriesSince(logStart), c.log);
    }
}

// The SSID is the user's or the air's bytes, the interface name the bus's: both reach
// the result check's entries escaped, so none of them splits an entry, forges one,
// cuts the name short at a zero byte or leaves the log's UTF-8.
TEST_F(RestartControllerTest, HostileSsidsAndInterfaceNamesAreLoggedAndShownEscaped) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } hostileTexts[] = {
        {"line feed", "two\n2026-12-16.05:00:00  [ERROR]: x", "two\\x0A2026-12-16.05:00:00  [ERROR]: x"},
        {"zero byte", "A\0BC"s, "A\\x00BC"},
        {"byte E9", "Caf\xe9", "Caf\\xE9"},
        {"literal backslash", "Caf\\xE9", "Caf\\\\xE9"},
        {"right-to-left override",
         "a\xe2\x80\xae"
         "b",
         "a\\xE2\\x80\\xAEb"},
    };
    for (const auto& text : hostileTexts) {
        SCOPED_TRACE(text.name);
        const std::string ssid = "SSID " + text.bytes;
        const std::string interfaceName = "wl " + text.bytes;
        const std::string shownSsid = "SSID " + text.shown;
        const std::string shownInterface = "wl " + text.shown;
        const std::string connecting =
            "[INFO]: Connecting " + shownInterface + " to SSID[" + shownSsid + "] again\n";
        const struct {
            std::vector<std::optional<WifiLink>> links;
            std::string log;
            std::string box;
        } outcomes[] = {
            {{WifiLink{interfaceName, nm::DeviceState::Activated, false},
              WifiLink{interfaceName, nm::DeviceState::Activated, true}},
             connecting + "[INFO]: After the restart: " + shownInterface + " is connected to SSID[" +
                 shownSsid + "]\n[INFO]: Internet connectivity: full\n",
             "「" + shownSsid + "」に接続しました。"},
            {{WifiLink{interfaceName, nm::DeviceState::Disconnected, false}},
             connecting + "[ERROR]: After the restart: " + shownInterface + " is not connected to SSID[" +
                 shownSsid + "] (state 30)\n",
             "「" + shownSsid + "」に接続できませんでした。"},
        };
        for (const auto& outcome : outcomes) {
            Recorder window;
            window.ssid = ssid;
            window.links = outcome.links;
            window.savedOn = interfaceName;
            CRestartController controller(window, m_store, window, window, window);
            const qint64 logStart = LogSize();
            controller.OnBnClickedRestart();

            // The checker itself is handed the bytes as they are.
            EXPECT_NE(std::find(window.journal.begin(), window.journal.end(),
                                "activate " + ssid + " [" + interfaceName + "]"),
                      window.journal.end());
            const QByteArray written = LogSince(logStart);
            EXPECT_EQ(QString::fromUtf8(written).toUtf8(), written) << "not UTF-8";
            EXPECT_FALSE(written.contains('\0'));
            static const QRegularExpression entry(
                R"(^\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  \[(INFO|ERROR|ALWAYS)\]: )");
            for (const QByteArray& line : written.split('\n'))
                EXPECT_TRUE(line.isEmpty() || entry.match(QString::fromUtf8(line)).hasMatch())
                    << line.toStdString();
            EXPECT_EQ(CheckEntriesSince(logStart), outcome.log);
            // The final box shows the SSID as the picker does.
            const auto box =
                std::find_if(window.journal.begin(), window.journal.end(), [](const std::string& line) {
                    return line.starts_with("message ") || line.starts_with("warning ");
                });
            ASSERT_NE(box, window.journal.end());
            EXPECT_NE(box->find("\n\n" + outcome.box + " | "), std::string::npos) << *box;
        }
    }
}

TEST_F(RestartControllerTest, CancelChangesNothing) {
    m_window.ssid = "Home Net";
    m_window.password = "typed";
    m_window.confirm = false;
    m_controller.OnBnClickedRestart();
    EXPECT_EQ(m_window.journal, Journal{"confirm Home Net"});
    EXPECT_TRUE(m_window.commandLines.empty());
    std::string recalled;
    EXPECT_FALSE(m_store.RecallPassword("Home Net", recalled));
    EXPECT_EQ(m_window.password, "typed");
}

// The log entries about permissions and refusals written since `offset`, without
// their timestamps.
std::string PermissionEntriesSince(qint64 offset) {
    QFile log(QString::fromStdString(CLogFile::ProgramFolder()) + CLogFile::kFileName);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return {};
    std::string entries;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QByteArray entry = line.mid(line.indexOf("  [") + 2);
        for (const char* text : {"NetworkManager permissions: ", "The restart is not allowed"})
            if (entry.contains(text))
                entries += entry.toStdString() + "\n";
    }
    return entries;
}

// What NetworkManager says this user may do, asked when the button is pressed: a
// "no" ends the restart before anything is confirmed, saved or run, with a box saying
// why; "auth" for the saved networks adds a line to the confirmation and gives the key
// step the time a person needs for the administrator's password.
TEST_F(RestartControllerTest, AsksWhatThisUserMayDoBeforeAnythingElse) {
    constexpr NmPermission yes = NmPermission::Yes, aut = NmPermission::Auth, no = NmPermission::No;
    const std::string note = std::string(" / ") + CRestartController::kPasswordNote;
    const std::string refusal = std::string("warning ") + CRestartController::kNotAllowedText;
    struct Case {
        const char* name;
        std::optional<NmRestartPermissions> permissions;
        std::string second; // the journal's entry after "permissions": the confirmation or the box
        std::string log;
    } cases[] = {
        {"all allowed", NmRestartPermissions{yes, yes, yes}, "confirm all allowed",
         "[INFO]: NetworkManager permissions: network-control=yes, enable-disable-wifi=yes, "
         "settings.modify.system=yes\n"},
        {"the key needs an administrator", NmRestartPermissions{yes, yes, aut},
         "confirm the key needs an administrator" + note,
         "[INFO]: NetworkManager permissions: network-control=yes, enable-disable-wifi=yes, "
         "settings.modify.system=auth\n"},
        {"not known", std::nullopt, "confirm not known",
         "[INFO]: NetworkManager permissions: not known; NetworkManager decides at each step\n"},
        {"no active session", NmRestartPermissions{aut, no, aut}, refusal,
         "[INFO]: NetworkManager permissions: network-control=auth, enable-disable-wifi=no, "
         "settings.modify.system=auth\n"
         "[ERROR]: The restart is not allowed for this user (network-control=auth, enable-disable-wifi=no, "
         "settings.modify.system=auth); nothing was run\n"},
        {"saved networks not to be changed", NmRestartPermissions{yes, yes, no}, refusal,
         "[INFO]: NetworkManager permissions: network-control=yes, enable-disable-wifi=yes, "
         "settings.modify.system=no\n"
         "[ERROR]: The restart is not allowed for this user (network-control=yes, enable-disable-wifi=yes, "
         "settings.modify.system=no); nothing was run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder window;
        window.ssid = c.name; // a store entry of its own
        window.password = "typed key";
        window.permissions = c.permissions;
        CRestartController controller(window, m_store, window, window, window, &window);
        const qint64 logStart = LogSize();
        controller.OnBnClickedRestart();

        ASSERT_GE(window.journal.size(), 2u);
        EXPECT_EQ(window.journal[0], "permissions");
        EXPECT_EQ(window.journal[1].substr(0, c.second.size()), c.second);
        EXPECT_EQ(PermissionEntriesSince(logStart), c.log);
        const bool runs = c.second != refusal;
        std::string recalled;
        EXPECT_EQ(m_store.RecallPassword(c.name, recalled), runs);
        if (!runs) {
            // Nothing read from the window, saved, run or changed: the box is all.
            EXPECT_EQ(window.journal.size(), 2u);
            EXPECT_TRUE(window.commandLines.empty());
            const std::string& box = window.journal[1];
            EXPECT_NE(box.find("アクティブなローカル"), std::string::npos) << box;
            EXPECT_NE(box.find("netdev"), std::string::npos) << box;
            EXPECT_NE(box.find(" | Wi-Fi再起動"), std::string::npos) << box;
            continue;
        }
        ASSERT_EQ(window.commandLines.size(), 7u);
        // Only the key step waits for a person, and only where one will be asked.
        const bool waits = c.permissions && c.permissions->settingsModifySystem == aut;
        const auto limit = std::find(window.journal.begin(), window.journal.end(), "limit 150");
        ASSERT_EQ(limit != window.journal.end(), waits);
        if (waits) {
            EXPECT_EQ(*(limit + 1), "run 4");
        }
        EXPECT_EQ(std::count_if(window.journal.begin(), window.journal.end(),
                                [](const std::string& entry) { return entry.rfind("limit ", 0) == 0; }),
                  waits ? 1 : 0);
    }
}

// How the steps ended, as their exit codes say, in the final box: a refused step is
// named, and a key that was not saved is never reported as plain success.
TEST_F(RestartControllerTest, TheFinalBoxNamesRefusalsAndAnUnsavedKey) {
    const std::string attempted = "Wi-Fi の再起動を試みました\n\n";
    struct Case {
        const char* name;
        std::vector<int> exitCodes;
        std::string box;
    } cases[] = {
        {"all went well", {0, 0, 0, 0, 0, 0, 0}, "message " + attempted + "「Home」に接続しました。"},
        {"key refused",
         {0, 0, 0, 5, 0, 0, 0},
         "warning " + attempted +
             "「Home」に接続しましたが、新しいパスワードは保存されていません。\n"
             "新しいパスワードは、管理者の許可が得られなかったため保存されていません。"},
        {"key step failed",
         {0, 0, 0, 1, 0, 0, 0},
         "warning " + attempted + "「Home」に接続しましたが、新しいパスワードは保存されていません。"},
        {"key step stopped at its limit",
         {0, 0, 0, 143, 0, 0, 0},
         "warning " + attempted + "「Home」に接続しましたが、新しいパスワードは保存されていません。"},
        {"an adapter step refused",
         {0, 5, 0, 0, 0, 0, 0},
         "warning " + attempted +
             "「Home」に接続しました。\n"
             "このユーザーには、手順 2 の Wi-Fi の操作が許可されませんでした。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder window;
        window.ssid = "Home";
        window.exitCodes = c.exitCodes;
        CRestartController controller(window, m_store, window, window, window);
        controller.OnBnClickedRestart();
        ASSERT_GE(window.journal.size(), 2u);
        EXPECT_EQ(window.journal[window.journal.size() - 2], c.box + " | Wi-Fi再起動");
    }
}

TEST_F(RestartControllerTest, HostileSsidAndPasswordReachNetshWhole) {
    struct Case {
        std::string ssid, password;
    } cases[] = {
        {"", ""}, // the empty password is saved and used
        {"My \"Home\" 100% ;$(reboot) `id`", "a\\\"b\\ c\\\\"},
        {"\xe5\xae\xb6\xe3\x81\xae Wi-Fi\n2", "p%PATH%w & | < > \t end"},
        {std::string(32, '\\'), "\\"},
        {"Net", "*"}, // a key of "*" travels as input like any other
        {"Net", "pw\"\n keyMaterial=x\" connectionmode=manual"}, // cannot add parameters
        {"Net", std::string(125, 'k') + "\xe3\x83\x91"},         // the longest the store gives back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        Recorder window;
        window.ssid = c.ssid;
        window.password = c.password;
        CRestartController controller(window, m_store, window, window, window);
        controller.OnBnClickedRestart();
        ASSERT_EQ(window.commandLines.size(), 7u);
        const std::vector<std::string> setKey = {"netsh",
                                                 "wlan",
                                                 "set",
                                                 "profileparameter",
                                                 "name=" + c.ssid,
                                                 "keyMaterial=*",
                                                 "connectionmode=auto"};
        EXPECT_EQ(SplitCommandLine(window.commandLines[3]), setKey);
        EXPECT_EQ(window.inputs[3], c.password);
        const std::vector<std::string> connect = {"netsh", "wlan", "connect", "name=" + c.ssid};
        EXPECT_EQ(SplitCommandLine(window.commandLines[4]), connect);
        std::string recalled = "unchanged";
        EXPECT_TRUE(m_store.RecallPassword(c.ssid, recalled));
        EXPECT_EQ(recalled, c.password);
    }
}

// An SSID is bytes: bytes that are not UTF-8 and control bytes reach netsh as they
// are; one with a zero byte, which no command line can hold, goes in hexadecimal.
// The store keeps one password per SSID, zero bytes included.
TEST_F(RestartControllerTest, SsidBytesReachNetshAndTheStoreUnchanged) {
    using namespace std::string_literals;
    struct Case {
        std::string ssid, parameter;
    } cases[] = {
        {"Caf\xe9", "name=Caf\xe9"},
        {"two\nlines", "name=two\nlines"},
        {"A\0BC"s, "ssidhex=41004243"},
        {"\0\0\0"s, "ssidhex=000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        Recorder window;
        window.ssid = c.ssid;
        window.password = "key of " + c.parameter;
        CRestartController controller(window, m_store, window, window, window);
        controller.OnBnClickedRestart();
        ASSERT_EQ(window.commandLines.size(), 7u);
        EXPECT_EQ(window.journal.front(), "confirm " + c.ssid);
        const std::vector<std::string> setKey = {
            "netsh", "wlan", "set", "profileparameter", c.parameter, "keyMaterial=*", "connectionmode=auto"};
        EXPECT_EQ(SplitCommandLine(window.commandLines[3]), setKey);
        EXPECT_EQ(SplitCommandLine(window.commandLines[4]),
                  (std::vector<std::string>{"netsh", "wlan", "connect", c.parameter}));
    }
    for (const Case& c : cases) {
        std::string recalled;
        EXPECT_TRUE(m_store.RecallPassword(c.ssid, recalled)) << c.parameter;
        EXPECT_EQ(recalled, "key of " + c.parameter);
    }
    // Each SSID its own value: cut at the zero byte, or spelled as the name the
    // zero-byte SSID is stored under, is another SSID.
    std::string recalled;
    EXPECT_FALSE(m_store.RecallPassword("A", recalled));
    EXPECT_FALSE(m_store.RecallPassword(CPasswordStore::ValueNameFor("A\0BC"s), recalled));
    EXPECT_NE(CPasswordStore::ValueNameFor("A\0BC"s), CPasswordStore::ValueNameFor("A\0BD"s));
    EXPECT_EQ(CPasswordStore::ValueNameFor("Home"), "Home"); // names saved earlier stay valid
}

TEST_F(RestartControllerTest, ASecondPressDuringARunDoesNothing) {
    m_window.ssid = "Net";
    m_window.duringRun = [&] { m_controller.OnBnClickedRestart(); };
    m_controller.OnBnClickedRestart();
    EXPECT_EQ(m_window.commandLines.size(), 7u);
    EXPECT_EQ(std::count(m_window.journal.begin(), m_window.journal.end(), "confirm Net"), 1);
}

TEST_F(RestartControllerTest, SelectionRecallsOrEmptiesThePasswordField) {
    m_store.SavePassword("Saved", "remembered");
    m_store.SavePassword("Blank", "");
    struct Case {
        std::string ssid, typed, expected;
    } cases[] = {
        {"Saved", "", "remembered"},
        {"Unknown", "typed before picking", ""},
        {"saved", "x", ""}, // letter case makes another SSID
        {"Sav", "x", ""},   // a partial SSID while typing
        {"Blank", "x", ""},
    };
    for (const Case& c : cases) {
        m_window.ssid = c.ssid;
        m_window.password = c.typed;
        m_controller.OnCbnSelchangeSsid();
        EXPECT_EQ(m_window.password, c.expected) << c.ssid;
    }
    // A later store object (as in a later run) recalls what this one saved.
    CPasswordStore later;
    std::string recalled;
    EXPECT_TRUE(later.RecallPassword("Saved", recalled));
    EXPECT_EQ(recalled, "remembered");
}

TEST(EventLoopClock, PausesWhileOtherEventsStillRun) {
    int argc = 1;
    char name[] = "restart_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer elapsed;
    elapsed.start();
    CEventLoopClock().Pause(200);
    EXPECT_GE(elapsed.elapsed(), 200);
    // Timers (and so painting) kept running during the pause.
    EXPECT_GE(ticks, 5);
}

} // namespace
