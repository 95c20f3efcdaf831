#include "SimulatedWifi.h"

#include <QDeadlineTimer>
#include <QThread>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

CSimulatedWifi::CSimulatedWifi(const QByteArray& scenarioJson) {
    const QString scenario = m_dir.filePath("scenario.json");
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(scenarioJson);
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start("/usr/bin/python3", {SIM_WIFI_SCRIPT, scenario});
    while (m_process.waitForReadyRead(20000) || m_process.canReadLine()) {
        if (!m_process.canReadLine())
            continue;
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("DBUS_SYSTEM_BUS_ADDRESS=")) {
            m_address = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
            break;
        }
    }
}

CSimulatedWifi::~CSimulatedWifi() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished();
    QDBusConnection::disconnectFromBus("sim-" + m_address);
}

QJsonObject CSimulatedWifi::State() const {
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, "sim-" + m_address);
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        "org.freedesktop.NetworkManager", "/org/freedesktop", "org.tolvane.SimulatedWifi", "GetState"));
    if (reply.arguments().isEmpty())
        return QJsonObject();
    return QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).object();
}

QJsonObject CSimulatedWifi::Connection(const QString& id) const {
    for (const QJsonValue& connection : State().value("connections").toArray()) {
        const QJsonObject settings = connection.toObject().value("settings").toObject();
        if (settings.value("connection").toObject().value("id").toString() == id)
            return settings;
    }
    return QJsonObject();
}

bool CSimulatedWifi::WaitUntilSettled(int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (!State().value("settled").toBool(false)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString CSimulatedWifi::ActiveId(const QString& interfaceName) const {
    for (const QJsonValue& device : State().value("devices").toArray()) {
        if (device.toObject().value("interface").toString() == interfaceName)
            return device.toObject().value("active_id").toString();
    }
    return QString();
}
