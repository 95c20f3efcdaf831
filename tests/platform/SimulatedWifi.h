#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The simulated NetworkManager on a private bus for one test: started from a
// scenario text, stopped with the object. State() reads back what it holds.
class CSimulatedWifi {
public:
    explicit CSimulatedWifi(const QByteArray& scenarioJson);
    ~CSimulatedWifi();
    CSimulatedWifi(const CSimulatedWifi&) = delete;
    CSimulatedWifi& operator=(const CSimulatedWifi&) = delete;

    bool IsRunning() const { return !m_address.isEmpty(); }
    // The value for DBUS_SYSTEM_BUS_ADDRESS.
    const QString& Address() const { return m_address; }
    QJsonObject State() const;

    // The saved connection with that id, or an empty object.
    QJsonObject Connection(const QString& id) const;
    // The id of the connection active on the device, or an empty string.
    QString ActiveId(const QString& interfaceName) const;
    // Waits until no timed change (activation, the radio's return, a reconnection) is
    // under way; false when one still is after timeoutMs.
    bool WaitUntilSettled(int timeoutMs = 15000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
};
