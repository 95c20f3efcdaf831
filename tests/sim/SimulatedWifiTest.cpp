// The simulated environment checked against NetworkManager's own client, nmcli, and
// against the D-Bus calls other programs of ours make.
#include "tests/sim/SimulatedWifi.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using Settings = QMap<QString, QVariantMap>;

class SimulatedWifi : public ::testing::Test {
protected:
    void SetUp() override {
        qDBusRegisterMetaType<Settings>();
        ASSERT_TRUE(m_sim.Start("default"));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("sim-test");
        m_sim.Stop();
    }

    // Runs nmcli against the simulated bus; returns its output, or a note on failure.
    QString Nmcli(const QStringList& arguments) {
        QProcess process;
        process.setEnvironment(m_sim.Environment());
        process.start("nmcli", arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return "nmcli failed: " + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        QDBusConnection bus = QDBusConnection::connectToBus(m_sim.Address(), "sim-test");
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.NetworkManager", path, interface, method);
        call.setArguments(arguments);
        return bus.call(call);
    }

    QJsonObject Device() { return m_sim.State()["devices"].toArray()[0].toObject(); }
    // The D-Bus path of the saved connection with that id.
    QString ConnectionPath(const QString& id) {
        for (const QJsonValue& connection : m_sim.State()["connections"].toArray())
            if (connection.toObject()
                    .value("settings")
                    .toObject()
                    .value("connection")
                    .toObject()
                    .value("id") == id)
                return connection.toObject().value("path").toString();
        return {};
    }

    QString Psk(const QString& id) {
        return m_sim.Connection(id).value("802-11-wireless-security").toObject().value("psk").toString();
    }

    CSimulatedWifi m_sim;
};

} // namespace

TEST_F(SimulatedWifi, NmcliShowsWhatTheScenarioHolds) {
    const QStringList networks =
        Nmcli({"-t", "-f", "IN-USE,SSID,SIGNAL,SECURITY", "device", "wifi", "list", "--rescan", "no"})
            .split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(networks.size(), 9);
    EXPECT_TRUE(networks.contains("*:Home:80:WPA2"));
    EXPECT_TRUE(networks.contains(" :CafeFree:37:"));
    EXPECT_TRUE(networks.contains(" :ホームネット:58:WPA2"));
    EXPECT_TRUE(networks.contains(" :Tom&Jerry 100%:52:WPA1"));
    EXPECT_TRUE(networks.contains(" :OldRouter:20:WEP"));

    const QStringList names = Nmcli({"-t", "-f", "NAME", "connection"}).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(
        QSet<QString>(names.begin(), names.end()),
        (QSet<QString>{"Home", "Office-5G", "CafeFree", "ホームネット", "Tom&Jerry 100%", "OldRouter"}));
    EXPECT_EQ(Nmcli({"-t", "device"}), "wlan0:wifi:connected:Home\n");
}

TEST_F(SimulatedWifi, RadioSwitchDisconnectAndActivationThroughNmcli) {
    EXPECT_EQ(Nmcli({"radio", "wifi", "off"}), "");
    EXPECT_FALSE(m_sim.State()["wireless_enabled"].toBool());
    EXPECT_EQ(Device()["state"].toInt(), 20);
    EXPECT_TRUE(Device()["active_id"].isNull());

    EXPECT_EQ(Nmcli({"radio", "wifi", "on"}), "");
    // Home, active before, seen and set to connect automatically, comes back by itself,
    // after the radio's return and the activation have taken their time.
    ASSERT_TRUE(m_sim.WaitUntilSettled());
    EXPECT_EQ(Device()["state"].toInt(), 100);
    EXPECT_EQ(Device()["active_id"].toString(), "Home");

    EXPECT_TRUE(Nmcli({"connection", "up", "Office-5G"}).startsWith("Connection successfully activated"));
    ASSERT_TRUE(m_sim.WaitUntilSettled());
    EXPECT_EQ(Device()["state"].toInt(), 100);
    EXPECT_EQ(Device()["active_id"].toString(), "Office-5G");

    EXPECT_TRUE(Nmcli({"device", "disconnect", "wlan0"}).contains("successfully disconnected"));
    EXPECT_EQ(Device()["state"].toInt(), 30);
    EXPECT_TRUE(Device()["active_id"].isNull());
}

TEST_F(SimulatedWifi, SecretsUpdatesAndNewConnectionsOverDBus) {
    const QString home = ConnectionPath("Home");
    ASSERT_FALSE(home.isEmpty());
    const QString connectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";

    // GetSecrets answers in NetworkManager's documented shape; GetSettings holds no secret.
    QDBusMessage reply = Call(home, connectionInterface, "GetSecrets", {"802-11-wireless-security"});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    Settings secrets = qdbus_cast<Settings>(reply.arguments()[0]);
    EXPECT_EQ(secrets["802-11-wireless-security"]["psk"].toString(), "correct horse battery");
    reply = Call(home, connectionInterface, "GetSettings");
    Settings settings = qdbus_cast<Settings>(reply.arguments()[0]);
    EXPECT_EQ(settings["connection"]["id"].toString(), "Home");
    EXPECT_FALSE(settings["802-11-wireless-security"].contains("psk"));

    // Update2 replaces the settings, the key included.
    settings["802-11-wireless-security"]["psk"] = "a \"new\" key; $(x) %s";
    reply = Call(home, connectionInterface, "Update2",
                 {QVariant::fromValue(settings), 1u, QVariant::fromValue(QVariantMap())});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(Psk("Home"), "a \"new\" key; $(x) %s");

    // AddConnection creates one, listed by the settings service.
    Settings added;
    // A caller's timestamp is ignored: only an activation sets it.
    added["connection"] = {{"id", "Guest"}, {"type", "802-11-wireless"}, {"timestamp", qulonglong(1000)}};
    added["802-11-wireless"] = {{"ssid", QByteArray("Guest")}};
    added["802-11-wireless-security"] = {{"key-mgmt", "wpa-psk"}, {"psk", "guest-pass"}};
    reply = Call("/org/freedesktop/NetworkManager/Settings", "org.freedesktop.NetworkManager.Settings",
                 "AddConnection", {QVariant::fromValue(added)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString guest = reply.arguments()[0].value<QDBusObjectPath>().path();
    EXPECT_EQ(ConnectionPath("Guest"), guest);
    EXPECT_EQ(Psk("Guest"), "guest-pass");
    const auto timestamp = [this](const QString& id) {
        return m_sim.Connection(id)["connection"].toObject().value("timestamp");
    };
    EXPECT_TRUE(timestamp("Guest").isUndefined());

    // Activation by D-Bus is accepted, but no access point broadcasts "Guest": the
    // device fails with "SSID not found", the connection never counts as connected, and
    // the device, free again, brings back by itself Home, active before (as the daemon
    // does: tests/nm/daemon_rules.py).
    const auto activate = [this](const QString& path) {
        return Call("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "ActivateConnection",
                    {QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(QDBusObjectPath("/")),
                     QVariant::fromValue(QDBusObjectPath("/"))});
    };
    reply = activate(guest);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(Device()["state"].toInt(), 40);
    EXPECT_EQ(Device()["active_id"].toString(), "Guest");
    ASSERT_TRUE(m_sim.WaitUntilSettled());
    EXPECT_EQ(Device()["state"].toInt(), 100);
    EXPECT_EQ(Device()["active_id"].toString(), "Home");
    EXPECT_TRUE(timestamp("Guest").isUndefined());

    // One in reach connects, and only then has a timestamp, which an update keeps.
    reply = activate(ConnectionPath("Office-5G"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(m_sim.WaitUntilSettled());
    EXPECT_EQ(Device()["state"].toInt(), 100);
    EXPECT_EQ(Device()["active_id"].toString(), "Office-5G");
    const QJsonValue connected = timestamp("Office-5G");
    EXPECT_GT(connected.toDouble(), 1.6e9);
    reply = Call(ConnectionPath("Office-5G"), connectionInterface, "GetSettings");
    Settings office = qdbus_cast<Settings>(reply.arguments()[0]);
    office["connection"]["timestamp"] = qulonglong(5);
    reply = Call(ConnectionPath("Office-5G"), connectionInterface, "Update", {QVariant::fromValue(office)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(timestamp("Office-5G"), connected);
}

// A network with a known key takes only that key, as its access point would: nmcli sees
// the activation with another key fail for want of secrets, as it does on a real daemon
// when no secret agent answers.
TEST(SimulatedWifiKeys, TheNetworkTakesOnlyItsOwnKey) {
    CSimulatedWifi sim(R"({
        "activation_ms": 300,
        "devices": [{"interface": "wlan0", "state": 30, "access_points": [
            {"ssid": "Keyed", "security": "wpa2-psk", "key": "right key 1"},
            {"ssid": "OldKeyed", "security": "wep", "key": "0123456789"}]}],
        "connections": [
            {"id": "Right", "ssid": "Keyed", "key_mgmt": "wpa-psk", "psk": "right key 1", "autoconnect": false},
            {"id": "Wrong", "ssid": "Keyed", "key_mgmt": "wpa-psk", "psk": "wrong key 2", "autoconnect": false},
            {"id": "OldRight", "ssid": "OldKeyed", "key_mgmt": "none", "wep_key0": "0123456789",
             "autoconnect": false},
            {"id": "OldWrong", "ssid": "OldKeyed", "key_mgmt": "none", "wep_key0": "9876543210",
             "autoconnect": false}]})");
    ASSERT_TRUE(sim.IsRunning());
    const auto up = [&sim](const QString& id) {
        QProcess nmcli;
        nmcli.setEnvironment(sim.Environment());
        nmcli.start("nmcli", {"connection", "up", id});
        nmcli.waitForFinished(30000);
        return std::pair(nmcli.exitCode(), QString::fromUtf8(nmcli.readAllStandardError()));
    };
    const auto device = [&sim] { return sim.State()["devices"].toArray()[0].toObject(); };

    for (const char* refused : {"Wrong", "OldWrong"}) {
        SCOPED_TRACE(refused);
        const auto [exitCode, error] = up(refused);
        EXPECT_NE(exitCode, 0);
        EXPECT_TRUE(error.contains("Secrets were required, but not provided")) << error.toStdString();
        ASSERT_TRUE(sim.WaitUntilSettled());
        EXPECT_EQ(device()["state"].toInt(), 30);
        EXPECT_EQ(device()["state_reason"].toInt(), 0); // "no secrets" went with the failure
        EXPECT_TRUE(device()["active_id"].isNull());
    }
    for (const char* taken : {"Right", "OldRight"}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ(up(taken).first, 0);
        ASSERT_TRUE(sim.WaitUntilSettled());
        EXPECT_EQ(device()["state"].toInt(), 100);
        EXPECT_EQ(device()["active_id"].toString(), taken);
    }
}

// What keeps NetworkManager from connecting again by itself once the radio is back: a
// user's Device.Disconnect holds the device back and the connection it ended, a user's
// DeactivateConnection the connection, a key the network refused the connection until
// its secrets change. Each lasts until the connection is activated by hand. The real
// daemon shows each without the radio (tests/nm/daemon_rules.py on a veth device); the
// radio's part is the simulation's own (sim/README.md).
TEST(SimulatedWifiAutoconnect, WhatHoldsTheReconnectionBack) {
    struct Row {
        const char* label;
        QList<QStringList> actions; // nmcli commands, in order; a refused one is fine
        int stateAfterRadio;        // the device's state once the radio is back and all has settled
        bool deviceAutoconnect;     // the device's Autoconnect property then
        const char* blocked;        // why the connection is held back, or nullptr
    };
    const Row rows[] = {
        {"nothing", {}, 100, true, nullptr},
        // The connection it ended is held back too, beyond the device's Autoconnect.
        {"device disconnect", {{"device", "disconnect", "wlan0"}}, 30, false, "user"},
        {"connection down", {{"connection", "down", "Keyed"}}, 30, true, "user"},
        {"refused key",
         {{"connection", "modify", "Keyed", "802-11-wireless-security.psk", "wrong key 2"},
          {"connection", "up", "Keyed"}},
         30,
         true,
         "secrets"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        CSimulatedWifi sim(R"({
            "activation_ms": 300, "radio_on_ms": 100, "autoconnect_ms": 100, "first_scan_ms": 300,
            "devices": [{"interface": "wlan0", "active": "Keyed", "access_points": [
                {"ssid": "Keyed", "security": "wpa2-psk", "key": "right key 1"}]}],
            "connections": [{"id": "Keyed", "key_mgmt": "wpa-psk", "psk": "right key 1",
                             "timestamp": 1700000000}]})");
        ASSERT_TRUE(sim.IsRunning());
        const auto nmcli = [&sim](const QStringList& arguments) {
            QProcess process;
            process.setEnvironment(sim.Environment());
            process.start("nmcli", arguments);
            process.waitForFinished(30000);
            return process.exitCode();
        };
        const auto device = [&sim] { return sim.State()["devices"].toArray()[0].toObject(); };
        for (const QStringList& action : row.actions)
            nmcli(action);
        ASSERT_TRUE(sim.WaitUntilSettled());
        EXPECT_EQ(nmcli({"radio", "wifi", "off"}), 0);
        EXPECT_EQ(nmcli({"radio", "wifi", "on"}), 0);
        ASSERT_TRUE(sim.WaitUntilSettled());
        EXPECT_EQ(device()["state"].toInt(), row.stateAfterRadio);
        EXPECT_EQ(device()["autoconnect"].toBool(), row.deviceAutoconnect);
        const QJsonValue blocked =
            sim.State()["connections"].toArray()[0].toObject().value("autoconnect_blocked");
        EXPECT_EQ(blocked.toString(), row.blocked ? row.blocked : "");

        // Activated by hand (with the right key), it connects again by itself after the next switch.
        if (row.blocked && QString(row.blocked) == "secrets") {
            // New secrets are reason enough to try again, at once.
            EXPECT_EQ(nmcli({"connection", "modify", "Keyed", "802-11-wireless-security.psk", "right key 1"}),
                      0);
            ASSERT_TRUE(sim.WaitUntilSettled());
            EXPECT_EQ(device()["state"].toInt(), 100);
        }
        EXPECT_EQ(nmcli({"connection", "up", "Keyed"}), 0);
        ASSERT_TRUE(sim.WaitUntilSettled());
        EXPECT_EQ(nmcli({"radio", "wifi", "off"}), 0);
        EXPECT_EQ(nmcli({"radio", "wifi", "on"}), 0);
        ASSERT_TRUE(sim.WaitUntilSettled());
        EXPECT_EQ(device()["state"].toInt(), 100);
        EXPECT_TRUE(device()["autoconnect"].toBool());
    }
}

// As the daemon: with the radio off a device lists no access point (their objects go),
// and after its return it lists them again, as new objects, only once a scan ends:
// the daemon's own first scan a while later, or a scan asked for, which it refuses
// until the device is available. Only then does the connection come back by itself.
TEST(SimulatedWifiScan, TheRadioEmptiesTheListUntilAScanEnds) {
    for (const bool askForScan : {false, true}) {
        SCOPED_TRACE(askForScan ? "RequestScan" : "the daemon's own scan");
        // Without asking, the daemon's own scan comes soon; asking, it comes too late to count.
        CSimulatedWifi sim(QByteArray(R"({"radio_on_ms": 100, "autoconnect_ms": 100, "activation_ms": 300,
            "first_scan_ms": )") +
                           (askForScan ? "60000" : "1500") + R"(,
            "devices": [{"interface": "wlan0", "active": "Keyed", "access_points": [
                {"ssid": "Keyed", "security": "wpa2-psk"}, {"ssid": "Open"}]}],
            "connections": [{"id": "Keyed", "key_mgmt": "wpa-psk", "psk": "right key 1",
                             "timestamp": 1700000000}]})");
        ASSERT_TRUE(sim.IsRunning());
        QDBusConnection bus = QDBusConnection::connectToBus(sim.Address(), "sim-scan-test");
        const auto call = [&bus](const QString& path, const QString& interface, const QString& method,
                                 const QVariantList& arguments = {}) {
            QDBusMessage message =
                QDBusMessage::createMethodCall("org.freedesktop.NetworkManager", path, interface, method);
            message.setArguments(arguments);
            return bus.call(message);
        };
        const QString devicePath = "/org/freedesktop/NetworkManager/Devices/1";
        const QString wireless = "org.freedesktop.NetworkManager.Device.Wireless";
        const auto accessPoints = [&] {
            const QDBusMessage reply = call(devicePath, wireless, "GetAccessPoints");
            return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0));
        };
        const auto device = [&sim] { return sim.State()["devices"].toArray()[0].toObject(); };
        const auto setRadio = [&](bool on) {
            return call("/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Properties", "Set",
                        {"org.freedesktop.NetworkManager", "WirelessEnabled",
                         QVariant::fromValue(QDBusVariant(on))})
                .type();
        };
        const auto requestScan = [&] {
            return call(devicePath, wireless, "RequestScan", {QVariant::fromValue(QVariantMap())});
        };
        const QList<QDBusObjectPath> before = accessPoints();
        ASSERT_EQ(before.size(), 2);
        const qint64 lastScan = device()["last_scan"].toInteger();

        ASSERT_EQ(setRadio(false), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(accessPoints().isEmpty());
        // The objects themselves are gone.
        EXPECT_EQ(call(before[0].path(), "org.freedesktop.DBus.Properties", "GetAll",
                       {"org.freedesktop.NetworkManager.AccessPoint"})
                      .type(),
                  QDBusMessage::ErrorMessage);
        EXPECT_EQ(requestScan().errorName(), "org.freedesktop.NetworkManager.Device.NotAllowed");
        ASSERT_EQ(setRadio(true), QDBusMessage::ReplyMessage);
        // Still unavailable for a moment: no scan yet.
        EXPECT_EQ(requestScan().errorName(), "org.freedesktop.NetworkManager.Device.NotAllowed");
        QElapsedTimer waited;
        waited.start();
        while (device()["state"].toInt() != 30 && waited.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_EQ(device()["state"].toInt(), 30);
        // Available, yet nothing seen, nothing to connect to.
        EXPECT_TRUE(accessPoints().isEmpty());
        EXPECT_EQ(device()["last_scan"].toInteger(), lastScan);
        if (askForScan) {
            const QDBusMessage reply = requestScan();
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            while (accessPoints().isEmpty() && waited.elapsed() < 10000)
                QThread::msleep(20);
        } else {
            ASSERT_FALSE(sim.WaitUntilSettled(500)); // the daemon's own scan is under way
            ASSERT_TRUE(sim.WaitUntilSettled());
        }
        const QList<QDBusObjectPath> after = accessPoints();
        ASSERT_EQ(after.size(), 2);
        EXPECT_GT(device()["last_scan"].toInteger(), lastScan);
        for (const QDBusObjectPath& path : after)
            EXPECT_FALSE(before.contains(path)) << path.path().toStdString();
        waited.restart();
        while (device()["state"].toInt() != 100 && waited.elapsed() < 10000)
            QThread::msleep(20);
        EXPECT_EQ(device()["active_id"].toString(), "Keyed");
        QDBusConnection::disconnectFromBus("sim-scan-test");
    }
}
