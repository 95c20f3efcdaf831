#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// The simulated Wi-Fi environment as a child process of a test: scripts/sim-wifi on a
// scenario, with its private bus address and a way to read back NetworkManager's state.
class CSimulatedWifi {
public:
    CSimulatedWifi() = default;
    ~CSimulatedWifi();

    // A scenario file: an absolute path, or a name under sim/scenarios ("default").
    bool Start(const QString& scenario);
    void Stop();

    // "unix:path=...", for DBUS_SYSTEM_BUS_ADDRESS.
    QString Address() const { return m_address; }
    // The environment of the calling process with DBUS_SYSTEM_BUS_ADDRESS pointing here.
    QStringList Environment() const;
    // What the simulated NetworkManager holds now (org.tolvane.SimulatedWifi.GetState).
    QJsonObject State() const;
    // Waits until no timed change (activation, the radio's return, a reconnection) is
    // under way; false when one still is after timeoutMs.
    bool WaitUntilSettled(int timeoutMs = 15000) const;

    static QString ScenarioPath(const QString& name);

    CSimulatedWifi(const CSimulatedWifi&) = delete;
    CSimulatedWifi& operator=(const CSimulatedWifi&) = delete;

private:
    QProcess m_process;
    QString m_address;
};
