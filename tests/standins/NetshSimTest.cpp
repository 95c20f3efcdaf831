#include "process/CommandLine.h"
#include "restart/RestartCommands.h"
#include "tests/sim/SimulatedWifi.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QThread>

namespace {

const QByteArray kScenario = R"({
  "wireless_enabled": true,
  "devices": [
    {"interface": "wlan0", "active": "Home",
     "access_points": [{"ssid": "Home", "bssid": "0A:00:00:00:00:01", "strength": 70, "security": "wpa2-psk"},
                       {"ssid": "Guest", "bssid": "0A:00:00:00:00:02", "security": "wpa2-psk"},
                       {"ssid": "My \"Home\" 100% ;$(reboot) `id`", "security": "wpa2-psk"},
                       {"ssid": "\u5bb6\u306e Wi-Fi\\", "security": "wpa2-psk"},
                       {"ssid": "12345678901234567890123456789012", "security": "wpa2-psk"}]},
    {"interface": "wlp3s0", "access_points": []}
  ],
  "connections": [
    {"id": "Home", "ssid": "Home", "key_mgmt": "wpa-psk", "psk": "old home key", "autoconnect": false},
    {"id": "Guest", "ssid": "Guest", "key_mgmt": "wpa-psk", "psk": "guest key 1", "interface": "wlan0"}
  ]
})";

QJsonValue Field(const QJsonObject& settings, const char* section, const char* key) {
    return settings.value(section).toObject().value(key);
}

struct Result {
    int exitCode;
    QString output;
    QString errors; // standard error
};

// Runs one of our stand-ins from build/bin against the simulated NetworkManager.
class NetshSimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_sim.IsRunning()); }

    Result Run(const QString& program, const QStringList& arguments, const QString& address = QString(),
               const QByteArray& input = QByteArray()) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address.isNull() ? m_sim.Address() : address);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(STANDIN_FOLDER "/") + program, arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    Result Netsh(const QString& line) { return Run("netsh", line.split(' ')); }

    // A step as the restart builds it: its line split as the runner splits it, its
    // standard input given as the runner gives it.
    Result RunStep(const RestartStep& step) {
        std::vector<std::string> split = SplitCommandLine(step.commandLine);
        QStringList arguments;
        for (size_t i = 1; i < split.size(); ++i)
            arguments << QString::fromStdString(split[i]);
        return Run(QString::fromStdString(split.front()), arguments, QString(),
                   QByteArray::fromStdString(step.standardInput.value_or(std::string())));
    }

    CSimulatedWifi m_sim{kScenario};
};

TEST_F(NetshSimTest, DisconnectLeavesTheDevicesDisconnected) {
    EXPECT_EQ(m_sim.ActiveId("wlan0"), "Home");
    const Result first = Netsh("wlan disconnect");
    EXPECT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_EQ(first.output.count('\n'), 1);
    EXPECT_EQ(m_sim.ActiveId("wlan0"), "");
    // The second interface has nothing on it.
    EXPECT_EQ(first.output, "Disconnected wlan0. wlp3s0 was not connected.\n");
    // Nothing left to disconnect is no failure, said in the user's terms: no D-Bus
    // error on the way.
    const Result again = Netsh("wlan disconnect");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.output, "wlan0, wlp3s0 were not connected.\n");
    EXPECT_EQ(again.errors, "");
}

TEST_F(NetshSimTest, AdapterCommandsSwitchTheWifiRadio) {
    struct Case {
        QString program;
        QStringList arguments;
        int exitCode;
        bool enabledAfter;
    } cases[] = {
        {"netsh", {"interface", "set", "interface", "name=Wi-Fi", "admin=disabled"}, 0, false},
        {"netsh", {"interface", "set", "interface", "name=Wi-Fi", "admin=enabled"}, 0, true},
        {"netsh", {"interface", "set", "interface", "Wi-Fi", "disable"}, 0, false},
        {"netsh", {"interface", "set", "interface", "Wi-Fi", "enabled"}, 0, true},
        {"netsh", {"interface", "set", "interface", "Wi-Fi 2", "DISABLED"}, 0, false},
        {"netsh", {"interface", "set", "interface", "wlp3s0", "enable"}, 0, true},
        {"netsh", {"interface", "set", "interface", "Wi-Fi 3", "disabled"}, 1, true}, // no third device
        {"netsh", {"interface", "set", "interface", "eth0", "disabled"}, 1, true},
        {"powershell", {"Restart-NetAdapter", "-Name", "Wi-Fi 9"}, 1, true},
        {"powershell", {"Get-NetAdapter"}, 1, true},
    };
    for (const Case& c : cases) {
        const Result result = Run(c.program, c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode)
            << c.arguments.join(' ').toStdString() << ": " << result.output.toStdString();
        EXPECT_EQ(result.output.count('\n'), 1);
        EXPECT_EQ(m_sim.State().value("wireless_enabled").toBool(), c.enabledAfter)
            << c.arguments.join(' ').toStdString();
    }
    // Restart-NetAdapter: off (which drops the connection), then on.
    EXPECT_EQ(Netsh("wlan connect name=Home").exitCode, 0);
    const Result restart = Run("powershell", {"restart-netadapter", "-name", "Wi-Fi"});
    EXPECT_EQ(restart.exitCode, 0) << restart.output.toStdString();
    EXPECT_TRUE(m_sim.State().value("wireless_enabled").toBool());
    EXPECT_EQ(m_sim.ActiveId("wlan0"), "");
}

TEST_F(NetshSimTest, SetProfileKeyUpdatesOrCreatesTheConnection) {
    const Result update =
        Netsh("wlan set profileparameter name=Home keyMaterial=new-home-key connectionmode=auto");
    EXPECT_EQ(update.exitCode, 0) << update.output.toStdString();
    EXPECT_FALSE(update.output.contains("new-home-key"));
    const QJsonObject home = m_sim.Connection("Home");
    EXPECT_EQ(Field(home, "802-11-wireless-security", "psk").toString(), "new-home-key");
    EXPECT_EQ(Field(home, "802-11-wireless-security", "key-mgmt").toString(), "wpa-psk");
    EXPECT_TRUE(Field(home, "connection", "autoconnect").toBool());
    // The rest of the profile is kept.
    EXPECT_EQ(Field(home, "802-11-wireless", "ssid").toString(), "Home");
    EXPECT_FALSE(Field(home, "connection", "uuid").toString().isEmpty());
    EXPECT_EQ(Field(m_sim.Connection("Guest"), "802-11-wireless-security", "psk").toString(), "guest key 1");

    // Letter case counts: "home" is a new profile.
    EXPECT_EQ(Netsh("wlan set profileparameter name=home keyMaterial=lower-case-key").exitCode, 0);
    const QJsonObject created = m_sim.Connection("home");
    EXPECT_EQ(Field(created, "802-11-wireless", "ssid").toString(), "home");
    EXPECT_EQ(Field(created, "802-11-wireless-security", "psk").toString(), "lower-case-key");
    EXPECT_EQ(Field(created, "connection", "type").toString(), "802-11-wireless");
    EXPECT_EQ(m_sim.State().value("connections").toArray().size(), 3);
    EXPECT_EQ(Netsh("wlan set profileparameter name=Home").exitCode, 1);

    // keyMaterial=* takes the key from standard input, as a person may type it too.
    const QStringList fromInput = {"wlan", "set", "profileparameter", "name=Home", "keyMaterial=*"};
    EXPECT_EQ(Run("netsh", fromInput, QString(), "piped key\n").exitCode, 0);
    EXPECT_EQ(Field(m_sim.Connection("Home"), "802-11-wireless-security", "psk").toString(), "piped key\n");
    const Result refused = Run("netsh", fromInput, QString(), "bad \xff key");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output.count('\n'), 1);
    EXPECT_EQ(Field(m_sim.Connection("Home"), "802-11-wireless-security", "psk").toString(), "piped key\n");
}

// NetworkManager hands out addresses and routes in nested D-Bus types; an update must
// send every one of them back with its exact type, or the profile loses its setup.
TEST_F(NetshSimTest, SetProfileKeyKeepsNestedSettings) {
    QProcess add;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_sim.Address());
    add.setProcessEnvironment(environment);
    add.start("/usr/bin/python3", {"-c", R"(
import dbus, os
bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
settings = dbus.Interface(bus.get_object('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager/Settings'),
                          'org.freedesktop.NetworkManager.Settings')
settings.AddConnection(dbus.Dictionary({
    'connection': dbus.Dictionary({'id': 'Static', 'type': '802-11-wireless'}, signature='sv'),
    '802-11-wireless': dbus.Dictionary({'ssid': dbus.ByteArray(b'Static')}, signature='sv'),
    '802-11-wireless-security': dbus.Dictionary({'key-mgmt': 'wpa-psk'}, signature='sv'),
    'ipv4': dbus.Dictionary({'method': 'manual',
        'addresses': dbus.Array([dbus.Array([dbus.UInt32(16820416), dbus.UInt32(24), dbus.UInt32(16885952)],
                                            signature='u')], signature='au'),
        'address-data': dbus.Array([dbus.Dictionary({'address': '192.168.0.1', 'prefix': dbus.UInt32(24)},
                                                    signature='sv')], signature='a{sv}'),
        'dns-search': dbus.Array(['example.org'], signature='s')}, signature='sv'),
    'ipv6': dbus.Dictionary({'method': 'manual', 'addresses': dbus.Array([dbus.Struct(
        (dbus.ByteArray(b'\xfd' + bytes(14) + b'\x01'), dbus.UInt32(64), dbus.ByteArray(bytes(16))))],
        signature='(ayuay)')}, signature='sv'),
}, signature='sa{sv}'))
)"});
    ASSERT_TRUE(add.waitForFinished(20000));
    ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();

    const Result update = Netsh("wlan set profileparameter name=Static keyMaterial=static-key-1");
    EXPECT_EQ(update.exitCode, 0) << update.output.toStdString();
    const QJsonObject settings = m_sim.Connection("Static");
    EXPECT_EQ(Field(settings, "802-11-wireless-security", "psk").toString(), "static-key-1");
    const QJsonObject ipv4 = settings.value("ipv4").toObject();
    EXPECT_EQ(ipv4.value("addresses"), QJsonArray({QJsonArray({16820416, 24, 16885952})}));
    EXPECT_EQ(ipv4.value("address-data").toArray().first().toObject().value("address").toString(),
              "192.168.0.1");
    EXPECT_EQ(ipv4.value("dns-search"), QJsonArray({"example.org"}));
    const QJsonArray ipv6 = Field(settings, "ipv6", "addresses").toArray();
    ASSERT_EQ(ipv6.size(), 1);
    EXPECT_EQ(ipv6.first().toArray().at(1).toInt(), 64);

    // And with their D-Bus types, as NetworkManager itself would check them.
    QProcess types;
    types.setProcessEnvironment(environment);
    types.start("/usr/bin/python3", {"-c", R"(
import dbus, os
bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])
settings = dbus.Interface(bus.get_object('org.freedesktop.NetworkManager', '/org/freedesktop/NetworkManager/Settings'),
                          'org.freedesktop.NetworkManager.Settings')
for path in settings.ListConnections():
    s = bus.get_object('org.freedesktop.NetworkManager', path).GetSettings(
        dbus_interface='org.freedesktop.NetworkManager.Settings.Connection')
    if s['connection']['id'] == 'Static':
        print(s['ipv4']['addresses'].signature, s['ipv4']['address-data'].signature,
              s['ipv4']['dns-search'].signature, s['ipv6']['addresses'].signature)
)"});
    ASSERT_TRUE(types.waitForFinished(20000));
    EXPECT_EQ(types.readAllStandardOutput().trimmed(), "au a{sv} s (ayuay)");
}

TEST_F(NetshSimTest, ConnectActivatesTheProfile) {
    EXPECT_EQ(Netsh("wlan connect name=Guest").exitCode, 0);
    // Connected once the activation is through, not merely asked for.
    ASSERT_TRUE(m_sim.WaitUntilSettled());
    EXPECT_EQ(m_sim.ActiveId("wlan0"), "Guest");
    const Result unknown = Netsh("wlan connect name=Nowhere");
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(m_sim.ActiveId("wlan0"), "Guest");
}

TEST_F(NetshSimTest, ConnectWaitsForTheRadioToComeBack) {
    ASSERT_EQ(Netsh("interface set interface Wi-Fi disabled").exitCode, 0);
    QProcess connect;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_sim.Address());
    connect.setProcessEnvironment(environment);
    connect.start(STANDIN_FOLDER "/netsh", {"wlan", "connect", "name=Home"});
    ASSERT_TRUE(connect.waitForStarted());
    QThread::msleep(700);
    EXPECT_EQ(connect.state(), QProcess::Running); // still waiting for the device
    ASSERT_EQ(Netsh("interface set interface Wi-Fi enabled").exitCode, 0);
    ASSERT_TRUE(connect.waitForFinished(15000));
    EXPECT_EQ(connect.exitCode(), 0) << connect.readAllStandardOutput().toStdString();
    EXPECT_EQ(m_sim.ActiveId("wlan0"), "Home");
}

// As NetworkManager does when the radio comes back: each device reconnects the
// connection set to connect automatically that was last active on it, among those
// whose network it sees; otherwise it stays disconnected.
TEST_F(NetshSimTest, RadioOnReconnectsTheLatestAutomaticConnectionInSight) {
    CSimulatedWifi sim(R"({
      "devices": [
        {"interface": "wlan0", "access_points": [{"ssid": "A"}, {"ssid": "B"}, {"ssid": "Manual"}]},
        {"interface": "wlan1", "access_points": [{"ssid": "A"}]}
      ],
      "connections": [{"id": "A", "ssid": "A"}, {"id": "B", "ssid": "B"}, {"id": "Away", "ssid": "Away"},
                      {"id": "Manual", "ssid": "Manual", "autoconnect": false}]
    })");
    ASSERT_TRUE(sim.IsRunning());
    struct Case {
        QStringList connected; // in this order, before the radio goes off
        QString expected;      // on wlan0 once it is back on
    } cases[] = {
        {{}, ""},                                              // nothing was ever active
        {{"A"}, "A"},    {{"A", "B"}, "B"}, {{"Manual"}, "B"}, // not to connect automatically
        {{"Away"}, "B"},                                       // out of sight
        {{"A"}, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connected.join(',').toStdString());
        // Each activation runs its course: only one that got through counts as connected.
        for (const QString& id : c.connected) {
            ASSERT_EQ(Run("netsh", {"wlan", "connect", "name=" + id}, sim.Address()).exitCode, 0);
            ASSERT_TRUE(sim.WaitUntilSettled());
        }
        ASSERT_EQ(
            Run("netsh", {"interface", "set", "interface", "Wi-Fi", "disabled"}, sim.Address()).exitCode, 0);
        EXPECT_EQ(sim.ActiveId("wlan0"), "");
        ASSERT_EQ(Run("netsh", {"interface", "set", "interface", "Wi-Fi", "enabled"}, sim.Address()).exitCode,
                  0);
        // The radio's return and the reconnection take their time.
        ASSERT_TRUE(sim.WaitUntilSettled());
        EXPECT_EQ(sim.ActiveId("wlan0"), c.expected);
        // A sees A too, but nothing was ever active there.
        EXPECT_EQ(sim.ActiveId("wlan1"), "");
    }
}

// A radio NetworkManager leaves alone (an access point's, say) listed first is not the
// user's adapter: "Wi-Fi" is the first managed one, the unmanaged ones come after.
TEST_F(NetshSimTest, WifiNamesTheFirstManagedRadio) {
    CSimulatedWifi sim(R"({
      "devices": [
        {"interface": "ap0", "state": 10},
        {"interface": "wlan0", "access_points": [{"ssid": "Home"}]},
        {"interface": "wlan1", "access_points": [{"ssid": "Home"}]}
      ],
      "connections": [{"id": "Home", "ssid": "Home"}]
    })");
    ASSERT_TRUE(sim.IsRunning());
    const struct {
        QString adapter;
        QString said;
    } cases[] = {
        {"Wi-Fi", "Wi-Fi (wlan0) disabled.\n"},
        {"Wi-Fi 2", "Wi-Fi 2 (wlan1) disabled.\n"},
        {"Wi-Fi 3", "Wi-Fi 3 (ap0) disabled.\n"},
        {"ap0", "ap0 (ap0) disabled.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adapter.toStdString());
        const Result result =
            Run("netsh", {"interface", "set", "interface", c.adapter, "disabled"}, sim.Address());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, c.said);
    }
    // And the connect step uses it.
    ASSERT_EQ(Run("netsh", {"interface", "set", "interface", "Wi-Fi", "enabled"}, sim.Address()).exitCode, 0);
    ASSERT_TRUE(sim.WaitUntilSettled());
    EXPECT_EQ(Run("netsh", {"wlan", "connect", "name=Home"}, sim.Address()).exitCode, 0);
    ASSERT_TRUE(sim.WaitUntilSettled());
    EXPECT_EQ(sim.ActiveId("wlan0"), "Home");
    EXPECT_EQ(sim.ActiveId("ap0"), "");
}

TEST_F(NetshSimTest, HostileNamesAndKeysArriveUnchangedThroughSteps4And5) {
    struct Case {
        std::string ssid, key;
        bool valid = true; // as NetworkManager judges a WPA key: 8 to 63 bytes, or 64 hex digits
    } cases[] = {
        {"My \"Home\" 100% ;$(reboot) `id`", "k \" \\\" \\\\ ; $(x) `y` %PATH%"},
        {"\xe5\xae\xb6\xe3\x81\xae Wi-Fi\\", "line\nfeed and trailing backslash\\"},
        {"12345678901234567890123456789012",
         "\xe3\x83\x91\xe3\x82\xb9\xe3\x83\xaf\xe3\x83\xbc\xe3\x83\x89 key"},
        {"Home", "  blanks around  "},
        {"Home", "trailing newline\n"},
        {"Guest", "", false},
        {"Guest", "*", false},
        {"Guest", std::string(3000, 'L') + " long", false},
        {"Guest", std::string(64, 'f')},
        {"Guest", std::string(63, 'g') + "!", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ssid);
        const std::vector<RestartStep> steps = BuildRestartSteps(c.ssid, c.key);
        const QString ssid = QString::fromStdString(c.ssid);
        const QJsonValue keyBefore = Field(m_sim.Connection(ssid), "802-11-wireless-security", "psk");
        const Result setKey = RunStep(steps[3]);
        EXPECT_FALSE(setKey.output.contains("LLLL"));
        if (!c.valid) {
            // Refused before anything changes, in one line.
            EXPECT_EQ(setKey.exitCode, 1) << setKey.output.toStdString();
            EXPECT_EQ(setKey.output.count('\n'), 1);
            EXPECT_EQ(Field(m_sim.Connection(ssid), "802-11-wireless-security", "psk"), keyBefore);
            continue;
        }
        EXPECT_EQ(setKey.exitCode, 0) << setKey.output.toStdString();
        const Result connect = RunStep(steps[4]);
        EXPECT_EQ(connect.exitCode, 0) << connect.output.toStdString();
        const QJsonObject connection = m_sim.Connection(ssid);
        EXPECT_EQ(Field(connection, "802-11-wireless-security", "psk").toString().toStdString(), c.key);
        EXPECT_EQ(Field(connection, "802-11-wireless", "ssid").toString(), ssid);
        ASSERT_TRUE(m_sim.WaitUntilSettled());
        EXPECT_EQ(m_sim.ActiveId("wlan0"), ssid);
    }
}

// Right after step 3 turns the radio off and on, NetworkManager lists no network until
// a scan ends. A network never saved takes its security from what the scan finds,
// never from a guess made over the empty list: step 4 scans (by name, so that a hidden
// network answers too) and waits for it.
TEST_F(NetshSimTest, NewNetworkAfterTheAdapterRestartTakesTheSecurityItBroadcasts) {
    CSimulatedWifi sim(R"({
      "devices": [{"interface": "wlan0", "active": "Home", "access_points": [
        {"ssid": "Home", "security": "wpa2-psk"},
        {"ssid": "Corner Cafe", "security": "open"},
        {"ssid": "New SAE", "security": "wpa3-sae", "key": "sae key 12345"},
        {"ssid": "Backroom", "security": "wpa3-sae", "hidden": true, "key": "hidden key 123"}]}],
      "connections": [{"id": "Home", "key_mgmt": "wpa-psk", "psk": "home key 1234", "timestamp": 1700000000}]
    })");
    ASSERT_TRUE(sim.IsRunning());
    const struct {
        std::string ssid, key;
        int exitCode;
        QString keyMgmt; // of the connection created; empty: no security setting
        bool connects;   // step 5 then brings it up
    } cases[] = {
        {"Corner Cafe", "a key for an open one", 1, "", false}, // refused, nothing created
        {"Corner Cafe", "", 0, "", true},
        {"New SAE", "sae key 12345", 0, "sae", true},
        // Found only by the scan that asks for it by name (SAE, so that the guess would
        // not pass for it); its joining is not checked here.
        {"Backroom", "hidden key 123", 0, "sae", false},
        // Nowhere in reach: the scans end without it, and the usual guess holds.
        {"Far Away", "far away key 1", 0, "wpa-psk", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ssid + " / " + c.key);
        const std::vector<RestartStep> steps = BuildRestartSteps(c.ssid, c.key);
        const auto run = [&](size_t index) {
            std::vector<std::string> split = SplitCommandLine(steps[index].commandLine);
            QStringList arguments;
            for (size_t i = 1; i < split.size(); ++i)
                arguments << QString::fromStdString(split[i]);
            return Run(QString::fromStdString(split.front()), arguments, sim.Address(),
                       QByteArray::fromStdString(steps[index].standardInput.value_or(std::string())));
        };
        const Result restart = run(2);
        ASSERT_EQ(restart.exitCode, 0) << restart.output.toStdString();
        // As the daemon: the radio's return leaves the list empty.
        EXPECT_TRUE(sim.State()["devices"].toArray()[0].toObject()["access_points"].toArray().isEmpty());
        const Result setKey = run(3);
        EXPECT_EQ(setKey.exitCode, c.exitCode) << setKey.output.toStdString();
        EXPECT_EQ(setKey.output.count('\n'), 1);
        if (!c.key.empty()) {
            EXPECT_FALSE(setKey.output.contains(QString::fromStdString(c.key)));
        }
        EXPECT_EQ(setKey.errors, "");
        const QJsonObject created = sim.Connection(QString::fromStdString(c.ssid));
        if (c.exitCode != 0) {
            EXPECT_TRUE(created.isEmpty());
            ASSERT_TRUE(sim.WaitUntilSettled());
            continue;
        }
        ASSERT_FALSE(created.isEmpty());
        EXPECT_EQ(created.contains("802-11-wireless-security"), !c.keyMgmt.isEmpty());
        EXPECT_EQ(Field(created, "802-11-wireless-security", "key-mgmt").toString(), c.keyMgmt);
        EXPECT_EQ(Field(created, "802-11-wireless-security", "psk").toString().toStdString(),
                  c.keyMgmt.isEmpty() ? "" : c.key);
        if (c.connects) {
            const Result connect = run(4);
            EXPECT_EQ(connect.exitCode, 0) << connect.output.toStdString();
            ASSERT_TRUE(sim.WaitUntilSettled());
            EXPECT_EQ(sim.ActiveId("wlan0"), QString::fromStdString(c.ssid));
        }
        ASSERT_TRUE(sim.WaitUntilSettled());
    }
    // The network nowhere in reach was asked for by name.
    EXPECT_EQ(sim.State()["devices"].toArray()[0].toObject()["scan_ssids"].toArray(),
              QJsonArray({"Far Away"}));
}

TEST(NetshWithoutNetworkManager, FailsWithOneLine) {
    CSimulatedWifi busOnly(R"({"network_manager": false})");
    ASSERT_TRUE(busOnly.IsRunning());
    for (const QString& address : {busOnly.Address(), QString("unix:path=/nonexistent/bus")}) {
        for (const QStringList& arguments :
             {QStringList{"wlan", "disconnect"}, QStringList{"wlan", "connect", "name=x"},
              QStringList{"interface", "set", "interface", "Wi-Fi", "enabled"}}) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
            process.setProcessEnvironment(environment);
            process.start(STANDIN_FOLDER "/netsh", arguments);
            ASSERT_TRUE(process.waitForFinished(30000));
            EXPECT_EQ(process.exitCode(), 1);
            EXPECT_EQ(process.readAllStandardOutput().count('\n'), 1);
        }
    }
}

} // namespace
