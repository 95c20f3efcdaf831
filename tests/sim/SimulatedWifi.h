#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The simulated Wi-Fi environment as a child process of a test: scripts/sim-wifi on a
// scenario, with its private bus address and a way to read back NetworkManager's state.
class CSimulatedWifi {
public:
    CSimulatedWifi() = default;
    // Started at once on a scenario given as its JSON text; IsRunning() tells whether it came up.
    explicit CSimulatedWifi(const QByteArray& scenarioJson);
    ~CSimulatedWifi();

    // A scenario file: an absolute path, or a name under sim/scenarios ("default").
    bool Start(const QString& scenario);
    void Stop();
    bool IsRunning() const { return !m_address.isEmpty(); }

    // "unix:path=...", for DBUS_SYSTEM_BUS_ADDRESS.
    QString Address() const { return m_address; }
    // The environment of the calling process with DBUS_SYSTEM_BUS_ADDRESS pointing here.
    QStringList Environment() const;
    // What the simulated NetworkManager holds now (org.tolvane.SimulatedWifi.GetState).
    QJsonObject State() const;
    // Waits until no timed change (activation, the radio's return, a reconnection) is
    // under way; false when one still is after timeoutMs.
    bool WaitUntilSettled(int timeoutMs = 15000) const;
    // The settings of the saved connection with that id, or an empty object.
    QJsonObject Connection(const QString& id) const;
    // The id of the connection active on the device, or an empty string.
    QString ActiveId(const QString& interfaceName) const;

    static QString ScenarioPath(const QString& name);

    CSimulatedWifi(const CSimulatedWifi&) = delete;
    CSimulatedWifi& operator=(const CSimulatedWifi&) = delete;

private:
    QTemporaryDir m_scenarioDir;
    QProcess m_process;
    QString m_address;
};
