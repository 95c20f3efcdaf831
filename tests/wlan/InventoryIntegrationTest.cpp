// The inventory against the simulated NetworkManager on a private system bus.
#include "tests/sim/SimulatedWifi.h"
#include "tests/wlan/InventoryProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

const QString kBanner =
    "T  [ALWAYS]: <=============================== START OF PROGRAM ===============================>\n";

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QJsonObject ReadScenario(const QString& name) {
    return QJsonDocument::fromJson(ReadText(CSimulatedWifi::ScenarioPath(name)).toUtf8()).object();
}

// Every key the scenario's saved connections hold.
QStringList ScenarioKeys(const QJsonObject& scenario) {
    QStringList keys;
    for (const QJsonValue& connection : scenario["connections"].toArray())
        for (const char* field : {"psk", "wep_key0", "wep_key1", "wep_key2", "wep_key3"})
            if (connection.toObject().contains(field))
                keys << connection.toObject()[field].toString();
    return keys;
}

// A scenario of the tests' own, written beside the probe.
QString WriteScenario(const QString& folder, const QJsonObject& scenario) {
    const QString path = folder + "/scenario.json";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(scenario).toJson());
    return path;
}

QJsonObject OneDeviceScenario(const QString& scanBehaviour, bool wirelessEnabled = true) {
    return QJsonObject{
        {"wireless_enabled", wirelessEnabled},
        {"scan_delay_ms", 100},
        {"devices",
         QJsonArray{QJsonObject{
             {"interface", "wltest0"},
             {"scan", scanBehaviour},
             {"state", wirelessEnabled ? 30 : 20},
             {"access_points",
              QJsonArray{QJsonObject{{"ssid", "Solo"}, {"strength", 60}, {"security", "wpa2-psk"}}}}}}},
        {"connections",
         QJsonArray{QJsonObject{{"id", "Solo"}, {"key_mgmt", "wpa-psk"}, {"psk", "solo-key-123"}}}}};
}

// Texts an attacker can put on the bus or on the air, each with what the log must show
// for it. Connection ids, interface names and driver names are D-Bus strings, which
// can hold neither a zero byte nor bytes that are not UTF-8; SSIDs are bytes and hold
// anything.
struct HostileText {
    const char* name;
    QByteArray bytes;
    QString shown;
    bool busString;
};

const HostileText kHostileTexts[] = {
    {"line feed", "two\nlines", "two\\x0Alines", true},
    {"zero byte", QByteArray("A\0BC", 4), "A\\x00BC", false},
    {"byte E9", "Caf\xe9", "Caf\\xE9", false},
    {"literal backslash", "Caf\\xE9", "Caf\\\\xE9", true},
    {"right-to-left override",
     "a\xe2\x80\xae"
     "b",
     "a\\xE2\\x80\\xAEb", true},
};

// The log as it lies on disk: valid UTF-8, no zero byte, and every line an entry of
// its own, apart from the lines the inventory's own texts continue on.
void ExpectOneEntryPerLineOfValidUtf8(const QByteArray& raw) {
    EXPECT_EQ(QString::fromUtf8(raw).toUtf8(), raw) << "not UTF-8";
    EXPECT_FALSE(raw.contains('\0'));
    static const QRegularExpression entry(
        R"(^\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  \[(INFO|ERROR|ALWAYS)\]: |^  Not connectable WLAN_REASON_CODE value\[\d+\]: \d+$|^$)");
    for (const QString& line : QString::fromUtf8(raw).split('\n'))
        EXPECT_TRUE(entry.match(line).hasMatch()) << line.toStdString();
}

// ----- The inventory's log, derived from a scenario by the rules that make each line

// How the WLAN service names what an access point announces (the scenario's
// `security`, which sets NetworkManager's privacy flag and WPA/RSN elements): whether
// security is on, the authentication and the cipher, as the survey logs them.
struct AnnouncedSecurity {
    const char* enabled;
    const char* authentication;
    const char* cipher;
};
const std::map<QString, AnnouncedSecurity> kAnnouncedSecurity = {
    // Neither privacy nor a WPA element.
    {"open", {"No", "802.11 Open (1)", "None (0x0)"}},
    // Privacy alone: open authentication with WEP, the service's 0x101.
    {"wep", {"Yes", "802.11 Open (1)", "WEP (0x101)"}},
    // A WPA (version 1) element with PSK and TKIP.
    {"wpa-psk", {"Yes", "WPA-PSK (4)", "TKIP (0x2)"}},
    // An RSN element with PSK and CCMP; the service's text has no blank before "(".
    {"wpa2-psk", {"Yes", "RSNA with PSK(7)", "CCMP (0x4)"}},
    // An RSN element with 802.1X and CCMP.
    {"wpa2-eap", {"Yes", "RSNA (6)", "CCMP (0x4)"}},
};

// The WLAN interface state for a NetworkManager device state.
const std::map<int, const char*> kInterfaceStates = {
    {20, "Not ready"}, {30, "Not connected"}, {100, "Connected"}};

// A name as a WLAN profile document writes it: XML-escaped.
QString XmlEscaped(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"')
            escaped += "&quot;";
        else
            escaped += c;
    }
    return escaped;
}

// The key a saved connection holds, as its profile document carries it: the PSK, or
// the WEP key that wep-tx-keyidx (0 unless given) selects; none for an open network.
QString ProfileKey(const QJsonObject& connection) {
    if (connection.contains("psk"))
        return connection["psk"].toString();
    const QString wep = QString("wep_key%1").arg(connection["wep_tx_keyidx"].toInt(0));
    return connection[wep].toString();
}

// Interface GUIDs are name-based (version 5) UUIDs of the permanent hardware address
// in upper case, in the inventory's own namespace, which never changes: an interface
// keeps its GUID across runs and versions. The simulation's permanent address is
// `perm_hw_address`, else `hw_address`.
const QUuid kInterfaceGuidNamespace(QStringLiteral("{3b0f6d52-8f1e-4c57-9a2d-5e8c1f7b4a90}"));

QString InterfaceGuid(const QJsonObject& device) {
    const QString address = device["perm_hw_address"].toString(device["hw_address"].toString());
    return QUuid::createUuidV5(kInterfaceGuidNamespace, address.toUpper().toUtf8())
        .toString(QUuid::WithBraces)
        .toUpper();
}

// The whole log of one run of the inventory over a scenario of Wi-Fi devices that
// see networks of the kinds above, the scan notification included once after the
// interface's state line; timestamps written as "T".
QString ExpectedInventoryLog(const QJsonObject& scenario) {
    QString log = kBanner;
    const auto line = [&log](const QString& text) { log += "T  [INFO]: " + text + "\n"; };
    const QJsonArray devices = scenario["devices"].toArray();
    const QJsonArray connections = scenario["connections"].toArray();
    line(QString("Num Entries: %1").arg(devices.size()));
    line("Current Index: 0");
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QJsonObject device = devices[i].toObject();
        const QString name = device["interface"].toString();
        // A connection bound to another interface is not this interface's profile.
        QList<QJsonObject> usable;
        for (const QJsonValue& value : connections) {
            const QJsonObject connection = value.toObject();
            if (connection["interface"].toString(name) == name)
                usable << connection;
        }
        line(QString("  Interface Index[%1]:\t %1").arg(i));
        // One line per profile with key material, the SSID as its document names it
        // and one asterisk per character of the key as the document writes it: a key
        // with an ampersand is five characters longer there.
        for (const QJsonObject& connection : usable) {
            const QString key = ProfileKey(connection);
            if (!key.isEmpty())
                line("  SSID[" + XmlEscaped(connection["ssid"].toString()) +
                     "] = " + QString(XmlEscaped(key).toUtf8().size(), '*'));
        }
        line(QString("  InterfaceGUID[%1]: %2").arg(i).arg(InterfaceGuid(device)));
        // Without a hardware database entry: the driver and the interface name.
        line(QString("  Interface Description[%1]: %2 (%3)").arg(i).arg(device["driver"].toString(), name));
        // A device with an active connection is connected; otherwise its given state.
        const int state = device.contains("active") ? 100 : device["state"].toInt(30);
        EXPECT_TRUE(kInterfaceStates.count(state)) << state;
        line(QString("  Interface State[%1] %2").arg(i).arg(kInterfaceStates.at(state)));
        line("wlan_notification_acm_scan_complete");

        // One network per SSID, BSS type and security, in the order the access points
        // are first seen; it counts its access points and has the strongest's signal.
        struct Network {
            QString ssid;
            QString security;
            int accessPoints = 0;
            int quality = 0;
        };
        QList<Network> networks;
        for (const QJsonValue& value : device["access_points"].toArray()) {
            const QJsonObject ap = value.toObject();
            EXPECT_EQ(ap["mode"].toString("infrastructure"), "infrastructure");
            const QString ssid = ap["ssid"].toString();
            const QString security = ap["security"].toString("open");
            EXPECT_TRUE(kAnnouncedSecurity.count(security)) << security.toStdString();
            auto network = std::find_if(networks.begin(), networks.end(), [&](const Network& n) {
                return n.ssid == ssid && n.security == security;
            });
            if (network == networks.end())
                network = networks.insert(networks.end(), Network{ssid, security});
            ++network->accessPoints;
            network->quality = std::max(network->quality, std::min(ap["strength"].toInt(50), 100));
        }
        // Each network is listed once for every profile of its SSID (flag 0x2, and 0x1
        // for the one connected), then once without a profile (flags 0); a network
        // without SSID matches no profile.
        struct Entry {
            QString profile;
            const Network* network;
            int flags;
        };
        QList<Entry> entries;
        for (const Network& network : networks) {
            for (const QJsonObject& connection : usable)
                if (!network.ssid.isEmpty() && connection["ssid"].toString() == network.ssid)
                    entries << Entry{
                        connection["id"].toString(), &network,
                        2 | (device["active"].toString() == connection["id"].toString() ? 1 : 0)};
            entries << Entry{QString(), &network, 0};
        }
        line(QString("  Num Entries: %1").arg(entries.size()));
        line("---------------------------------");
        for (qsizetype j = 0; j < entries.size(); ++j) {
            const Entry& entry = entries[j];
            const AnnouncedSecurity& security = kAnnouncedSecurity.at(entry.network->security);
            const QString n = QString::number(j);
            line("  Profile Name[" + n + "]: " + entry.profile);
            line("  SSID[" + n + "]: " + entry.network->ssid);
            line("  BSS Network type[" + n + "]: Infrastructure (1)");
            line("  Number of BSSIDs[" + n + "]: " + QString::number(entry.network->accessPoints));
            // The radio is on: every network can be connected to.
            line("  Connectable[" + n + "]: Yes");
            // NetworkManager names no PHY types: one for each network.
            line("  Number of PHY types supported[" + n + "]: 1");
            line(QString("  Signal Quality[%1]: %2(RSSI: %3 dBm)")
                     .arg(n)
                     .arg(entry.network->quality)
                     .arg(entry.network->quality / 2 - 100));
            line("  Security Enabled[" + n + "]: " + security.enabled);
            line("  Default AuthAlgorithm[" + n + "]: " + security.authentication);
            line("  Default CipherAlgorithm[" + n + "]: " + security.cipher);
            line(QString("  Flags[%1]: 0x%2%3%4")
                     .arg(n)
                     .arg(entry.flags, 0, 16)
                     .arg(entry.flags & 1 ? " - Currently connected" : "")
                     .arg(entry.flags & 2 ? " - Has profile" : ""));
            line("---------------------------------");
        }
    }
    return log;
}

class InventoryIntegration : public ::testing::Test {
protected:
    void StartSim(const QString& scenario) { ASSERT_TRUE(m_sim.Start(scenario)) << scenario.toStdString(); }
    void RunProbe() {
        ASSERT_TRUE(m_probe.Run(m_sim.Environment())) << m_probe.StandardError().toStdString();
    }

    CSimulatedWifi m_sim;
    CInventoryProbe m_probe;
};

} // namespace

TEST(ScanNotificationHandler, LowersTheFlagAndLogsEachNotification) {
    CInventoryProbe probe;
    ASSERT_TRUE(probe.Run(QProcessEnvironment::systemEnvironment().toStringList(), {"notifications"}));
    // complete, refused, failed without reason, failed with an unknown reason, list
    // refresh, connection event, another source
    EXPECT_EQ(probe.StandardOutput(), "0010111");
    EXPECT_EQ(probe.UnstampedLog(),
              kBanner +
                  "T  [INFO]: wlan_notification_acm_scan_complete\n"
                  "T  [INFO]: ScanFailed Reason: The wireless service does not allow a scan now (a scan may "
                  "already be running).\n"
                  "T  [INFO]: wlan_notification_acm_scan_fail\n"
                  "T  [INFO]: wlan_notification_acm_scan_fail\n"
                  "T  [INFO]: ScanFailed Reason: Unknown reason code 4242.\n"
                  "T  [INFO]: wlan_notification_acm_scan_fail\n"
                  "T  [INFO]: wlan_notification_acm_scan_list_refresh\n"
                  "T  [INFO]: Unknown:\n");
}

// Run under ThreadSanitizer too: the handler and the survey share the log and the flag.
TEST(ScanNotificationHandler, DeliveredFromAnotherThreadWhileTheSurveyLogs) {
    CInventoryProbe probe;
    ASSERT_TRUE(probe.Run(QProcessEnvironment::systemEnvironment().toStringList(), {"notification-thread"}))
        << probe.StandardError().toStdString();
    QStringList lines = probe.UnstampedLog().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 200 + 50 * 2 + 50); // banner, survey, failed scans, ended scans
    lines.removeFirst();
    const QRegularExpression whole(
        R"(^T  \[INFO\]: (  survey line \d+[ab], whole|wlan_notification_acm_scan_(complete|fail)|)"
        R"(ScanFailed Reason: The wireless service does not allow a scan now \(a scan may )"
        R"(already be running\)\.)$)");
    for (const QString& line : lines)
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(lines.filter("survey line").size(), 200);
}

TEST_F(InventoryIntegration, DefaultScenarioLogsTheWholeInventoryAsExpected) {
    // A real adapter of the same name would bring its hardware description.
    if (QDir("/sys/class/net/wlan0").exists())
        GTEST_SKIP() << "this machine has its own wlan0";
    StartSim("default");
    RunProbe();
    // The handler lowers the flag before it logs, so its line may come after the
    // survey's next one: compare without it, and find it once after the state line.
    const QString notification = "T  [INFO]: wlan_notification_acm_scan_complete\n";
    QString log = m_probe.UnstampedLog();
    const qsizetype stateLine = log.indexOf("Interface State[0]");
    EXPECT_EQ(log.count(notification), 1);
    EXPECT_GT(log.indexOf(notification), stateLine);
    EXPECT_EQ(log.remove(notification), ExpectedInventoryLog(ReadScenario("default")).remove(notification));

    const QJsonObject window = m_probe.Window();
    EXPECT_TRUE(window["result"].toBool());
    EXPECT_EQ(window["title"].toString(), "iwlwifi (wlan0)");
    EXPECT_TRUE(window["errorBoxes"].toArray().isEmpty());

    // Fourteen entries, one of them the hidden network without a row.
    const QJsonArray lists = window["lists"].toArray();
    ASSERT_EQ(lists.size(), 1);
    const QJsonArray records = lists[0].toArray();
    ASSERT_EQ(records.size(), 14);
    EXPECT_EQ(records[6].toObject()["ssid"].toString(), "");
    EXPECT_TRUE(records[0].toObject()["details"].toString().startsWith("  Profile Name[0]: Home\n"));
    EXPECT_TRUE(records[0].toObject()["details"].toString().endsWith("---------------------------------\n"));

    const QJsonArray rows = window["rows"].toArray();
    ASSERT_EQ(rows.size(), 13);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Home", "Infrastructure", "80", "Yes", "RSNA with PSK"}));
    EXPECT_EQ(rows[4].toArray(), (QJsonArray{"CafeFree", "Infrastructure", "37", "No", "802.11 Open"}));
    EXPECT_EQ(rows[6].toArray()[0].toString(), "ホームネット");
    EXPECT_EQ(rows[12].toArray(), (QJsonArray{"CorpNet", "Infrastructure", "66", "Yes", "RSNA"}));

    // The survey asked for exactly one scan.
    EXPECT_EQ(m_sim.State()["devices"].toArray()[0].toObject()["scan_requests"].toInt(), 1);
}

TEST_F(InventoryIntegration, NoKeyReachesTheLogOrStandardError) {
    StartSim("default");
    RunProbe();
    const QStringList keys = ScenarioKeys(ReadScenario("default"));
    ASSERT_EQ(keys.size(), 5);
    const QString log = m_probe.RawLog();
    const QString standardError = QString::fromUtf8(m_probe.StandardError());
    ASSERT_TRUE(log.contains("  SSID[Home] = " + QString(21, '*') + "\n"));
    for (const QString& key : keys) {
        EXPECT_FALSE(log.contains(key)) << key.toStdString();
        EXPECT_FALSE(standardError.contains(key)) << key.toStdString();
        EXPECT_FALSE(QString::fromUtf8(m_probe.StandardOutput()).contains(key)) << key.toStdString();
    }
}

TEST_F(InventoryIntegration, TwoInterfacesShareThePickerRowsAndHaveOneListEach) {
    StartSim("two");
    RunProbe();
    const QJsonObject window = m_probe.Window();
    EXPECT_EQ(window["title"].toString(), "rtl8xxxu (wlan1)");
    const QJsonArray lists = window["lists"].toArray();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0].toArray().size(), 3); // Home with its profile, Home, Neighbour
    EXPECT_EQ(lists[1].toArray().size(), 3); // Lab with its profile, Lab, Mesh

    QStringList ssids;
    for (const QJsonValue& row : window["rows"].toArray())
        ssids << row.toArray()[0].toString();
    EXPECT_EQ(ssids, (QStringList{"Home", "Home", "Neighbour", "Lab", "Lab", "Mesh"}));
    EXPECT_EQ(window["rows"].toArray()[3].toArray(),
              (QJsonArray{"Lab", "Infrastructure", "90", "Yes", "Other"}));
    EXPECT_EQ(window["rows"].toArray()[5].toArray(),
              (QJsonArray{"Mesh", "Independent", "41", "No", "802.11 Open"}));

    const QString log = m_probe.UnstampedLog();
    // Each interface logs only the profiles it may use.
    EXPECT_TRUE(log.contains("T  [INFO]:   Interface Index[0]:\t 0\nT  [INFO]:   SSID[Home] = " +
                             QString(21, '*') + "\nT  [INFO]:   InterfaceGUID[0]: {"));
    EXPECT_TRUE(log.contains("T  [INFO]:   Interface Index[1]:\t 1\nT  [INFO]:   SSID[Lab] = " +
                             QString(12, '*') + "\nT  [INFO]:   InterfaceGUID[1]: {"));
    EXPECT_TRUE(log.contains("T  [INFO]:   Interface State[0] Not connected\n"));
    EXPECT_TRUE(log.contains("T  [INFO]:   Interface State[1] Connected\n"));
    EXPECT_TRUE(log.contains("T  [INFO]:   Flags[0]: 0x3 - Currently connected - Has profile\n"));
    EXPECT_TRUE(log.contains("T  [INFO]:   Default AuthAlgorithm[0]: Other (9)\n"));
    EXPECT_EQ(log.count("wlan_notification_acm_scan_complete\n"), 2);
}

TEST_F(InventoryIntegration, NoInterfaceLogsTheCountsOnly) {
    StartSim("none");
    RunProbe();
    EXPECT_EQ(m_probe.UnstampedLog(), kBanner + "T  [INFO]: Num Entries: 0\nT  [INFO]: Current Index: 0\n");
    const QJsonObject window = m_probe.Window();
    EXPECT_TRUE(window["result"].toBool());
    EXPECT_TRUE(window["lists"].toArray().isEmpty());
    EXPECT_TRUE(window["rows"].toArray().isEmpty());
}

TEST_F(InventoryIntegration, MissingNetworkManagerShowsTheErrorOnceAndLogsItTwice) {
    QTemporaryDir noBus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + noBus.filePath("no-such-socket"));
    ASSERT_TRUE(m_probe.Run(environment.toStringList()));
    const QJsonObject window = m_probe.Window();
    EXPECT_FALSE(window["result"].toBool());
    EXPECT_EQ(window["errorBoxes"].toArray(), QJsonArray{"WlanOpenHandle failed with error: 1062\n"});
    const QStringList entries = m_probe.UnstampedLog().split("T  ", Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[1].startsWith("[ERROR]: [")) << entries[1].toStdString();
    EXPECT_TRUE(entries[1].endsWith(" :WlanOpenHandle failed with error\n")) << entries[1].toStdString();
    EXPECT_EQ(entries[2], "[ERROR]: WlanOpenHandle failed with error: 1062\n");
}

TEST_F(InventoryIntegration, BusWithoutNetworkManagerIsTheSameFailure) {
    StartSim(WriteScenario(m_probe.Folder(), QJsonObject{{"network_manager", false}}));
    RunProbe();
    EXPECT_FALSE(m_probe.Window()["result"].toBool());
    EXPECT_EQ(m_probe.Window()["errorBoxes"].toArray(),
              QJsonArray{"WlanOpenHandle failed with error: 1062\n"});
    EXPECT_EQ(m_probe.UnstampedLog().count("[ERROR]: "), 2);
}

TEST_F(InventoryIntegration, RefusedScanIsLoggedWithItsReasonAndTheListIsRead) {
    StartSim(WriteScenario(m_probe.Folder(), OneDeviceScenario("refuse")));
    RunProbe();
    const QString log = m_probe.UnstampedLog();
    // The reason comes first, then the name; the survey may go on meanwhile.
    const QString failure =
        "T  [INFO]: ScanFailed Reason: The wireless service does not allow a scan now (a scan "
        "may already be running).\nT  [INFO]: wlan_notification_acm_scan_fail\n";
    EXPECT_TRUE(log.contains(failure)) << log.toStdString();
    EXPECT_TRUE(QString(log).remove(failure).contains("T  [INFO]:   Interface State[0] Not connected\n"
                                                      "T  [INFO]:   Num Entries: 2\n"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("[ERROR]"));
}

// As the daemon: with the radio off a device lists no access point at all (nor is a
// scan allowed), so no network shows, not even as one that cannot be connected.
TEST_F(InventoryIntegration, RadioOffListsNoNetwork) {
    StartSim(WriteScenario(m_probe.Folder(), OneDeviceScenario("complete", false)));
    RunProbe();
    const QString log = m_probe.UnstampedLog();
    EXPECT_TRUE(log.contains("T  [INFO]:   Interface State[0] Not ready\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("wlan_notification_acm_scan_fail\nT  [INFO]:   Num Entries: 0\n"))
        << log.toStdString();
}

TEST_F(InventoryIntegration, ScanThatNeverEndsIsGivenUpAfterTenSeconds) {
    StartSim(WriteScenario(m_probe.Folder(), OneDeviceScenario("never")));
    RunProbe();
    const QString log = m_probe.UnstampedLog();
    EXPECT_TRUE(
        log.contains("T  [INFO]:   Interface State[0] Not connected\n"
                     "T  [ERROR]: The scan did not complete within 10 seconds; reading the last results\n"
                     "T  [INFO]:   Num Entries: 2\n"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("wlan_notification_acm_scan"));
}

// NetworkManager stops while the first interface's scan request is on its way: it
// never answers, and every call after it finds nobody. The survey goes on, logs each
// failure and the window still opens.
TEST_F(InventoryIntegration, NetworkManagerLeavingMidSurveyIsLoggedAndTheWindowOpens) {
    QJsonObject scenario = ReadScenario("two");
    QJsonArray devices = scenario["devices"].toArray();
    QJsonObject first = devices[0].toObject();
    first["scan"] = "leave";
    devices[0] = first;
    scenario["devices"] = devices;
    StartSim(WriteScenario(m_probe.Folder(), scenario));
    RunProbe();

    const QJsonObject window = m_probe.Window();
    EXPECT_TRUE(window["result"].toBool());
    EXPECT_TRUE(window["errorBoxes"].toArray().isEmpty());
    EXPECT_EQ(window["lists"].toArray(), (QJsonArray{QJsonArray{}, QJsonArray{}}));
    EXPECT_TRUE(window["rows"].toArray().isEmpty());

    const QString log = m_probe.UnstampedLog();
    // Read before it left: both interfaces and the first one's saved key, masked.
    EXPECT_TRUE(log.contains("T  [INFO]: Num Entries: 2\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("T  [INFO]:   SSID[Home] = " + QString(21, '*') + "\n"));
    // After: the second interface's key cannot be read, and neither network list.
    EXPECT_FALSE(log.contains("SSID[Lab]"));
    EXPECT_TRUE(log.contains("T  [INFO]:   Interface State[1] Connected\n"));
    // Each failure twice, each entry a line of its own.
    EXPECT_EQ(log.count("T  [ERROR]: WlanGetAvailableNetworkList failed with error\n"), 2)
        << log.toStdString();
    EXPECT_EQ(log.count(" :WlanGetAvailableNetworkList failed with error\n"), 2) << log.toStdString();
    ExpectOneEntryPerLineOfValidUtf8(ReadBytes(m_probe.Folder() + "/wifiLogFile.log"));
    EXPECT_FALSE(log.contains("did not complete within"));
    // Each scan wait ended at once, saying why.
    EXPECT_EQ(
        log.count("T  [ERROR]: NetworkManager left the system bus while the scan was running; reading the "
                  "last results\n"),
        2)
        << log.toStdString();
}

// Every text the inventory logs from the bus or the air goes through the one escaping
// rule: the survey's SSID and profile name, a saved connection's SSID in the profile
// line, the interface's description (driver and interface name) in the log and the
// title line.
TEST_F(InventoryIntegration, HostileTextsAreLoggedEscapedOneEntryPerLine) {
    QJsonArray accessPoints;
    QJsonArray connections;
    QJsonArray devices;
    int n = 0;
    for (const HostileText& text : kHostileTexts) {
        ++n;
        const QString hex = QString::fromLatin1(text.bytes.toHex());
        accessPoints.append(
            QJsonObject{{"ssid_hex", hex},
                        {"bssid", QStringLiteral("0A:1B:3C:00:00:%1").arg(n, 2, 10, QChar('0'))},
                        {"strength", 90 - n},
                        {"security", "wpa2-psk"}});
        connections.append(QJsonObject{
            {"id", text.busString ? QString::fromUtf8(text.bytes) : QStringLiteral("saved %1").arg(n)},
            {"ssid_hex", hex},
            {"key_mgmt", "wpa-psk"},
            {"psk", QStringLiteral("hostile-key-%1").arg(n)}});
    }
    for (const HostileText& text : kHostileTexts)
        if (text.busString)
            devices.append(QJsonObject{{"interface", QString::fromUtf8(text.bytes)},
                                       {"driver", QString::fromUtf8(text.bytes)},
                                       {"access_points", devices.isEmpty() ? accessPoints : QJsonArray{}}});
    StartSim(WriteScenario(m_probe.Folder(), QJsonObject{{"wireless_enabled", true},
                                                         {"scan_delay_ms", 100},
                                                         {"devices", devices},
                                                         {"connections", connections}}));
    RunProbe();

    ExpectOneEntryPerLineOfValidUtf8(ReadBytes(m_probe.Folder() + "/wifiLogFile.log"));
    const QString log = m_probe.UnstampedLog();
    const auto logged = [&](const QString& label, const QString& shown) {
        return QRegularExpression("\\nT  \\[INFO\\]:   " + label +
                                  "\\[\\d+\\]: " + QRegularExpression::escape(shown) + "\\n")
            .match(log)
            .hasMatch();
    };
    int device = 0;
    for (const HostileText& text : kHostileTexts) {
        SCOPED_TRACE(text.name);
        EXPECT_TRUE(logged("SSID", text.shown)) << log.toStdString();
        if (!text.busString)
            continue;
        EXPECT_TRUE(logged("Profile Name", text.shown));
        const QString description = text.shown + " (" + text.shown + ")";
        EXPECT_TRUE(logged("Interface Description", description));
        // With several interfaces the title line keeps the last one's description.
        if (++device == 3) {
            EXPECT_EQ(m_probe.Window()["title"].toString(), description);
        }
    }
    // A saved connection's SSID, as the profile carries it: the name is text there, so
    // bytes that are not UTF-8 arrive as the replacement character.
    for (const QString& shown : {QString("two\\x0Alines"), QString("A\\x00BC"), QString("Caf\uFFFD"),
                                 QString("Caf\\\\xE9"), QString("a\\xE2\\x80\\xAEb")})
        EXPECT_TRUE(log.contains("T  [INFO]:   SSID[" + shown + "] = " + QString(13, '*') + "\n"))
            << shown.toStdString();
}
