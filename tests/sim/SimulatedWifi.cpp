#include "tests/sim/SimulatedWifi.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

CSimulatedWifi::CSimulatedWifi(const QByteArray& scenarioJson) {
    const QString scenario = m_scenarioDir.filePath(QStringLiteral("scenario.json"));
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly) || file.write(scenarioJson) != scenarioJson.size())
        return;
    file.close();
    Start(scenario);
}

CSimulatedWifi::~CSimulatedWifi() {
    Stop();
}

QString CSimulatedWifi::ScenarioPath(const QString& name) {
    if (QFileInfo(name).isAbsolute())
        return name;
    return QStringLiteral(TOLVANE_SOURCE_DIR "/sim/scenarios/%1.json").arg(name);
}

bool CSimulatedWifi::Start(const QString& scenario) {
    m_process.setProgram(QStringLiteral(TOLVANE_SOURCE_DIR "/scripts/sim-wifi"));
    m_process.setArguments({ScenarioPath(scenario)});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(30000);
    QByteArray output;
    while (!deadline.hasExpired()) {
        if (!m_process.canReadLine() &&
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("DBUS_SYSTEM_BUS_ADDRESS=")) {
                m_address = QString::fromUtf8(line.mid(int(sizeof "DBUS_SYSTEM_BUS_ADDRESS=") - 1));
                return true;
            }
        }
    }
    Stop();
    return false;
}

void CSimulatedWifi::Stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_address.clear();
}

QStringList CSimulatedWifi::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    return environment.toStringList();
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

QJsonObject CSimulatedWifi::State() const {
    const QString name = QStringLiteral("sim-state-") + m_address;
    QJsonObject state;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("/org/freedesktop"),
            QStringLiteral("org.tolvane.SimulatedWifi"), QStringLiteral("GetState")));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            state = QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).object();
    }
    QDBusConnection::disconnectFromBus(name);
    return state;
}

QJsonObject CSimulatedWifi::Connection(const QString& id) const {
    for (const QJsonValue& connection : State().value(QStringLiteral("connections")).toArray()) {
        const QJsonObject settings = connection.toObject().value(QStringLiteral("settings")).toObject();
        if (settings.value(QStringLiteral("connection")).toObject().value(QStringLiteral("id")).toString() ==
            id)
            return settings;
    }
    return QJsonObject();
}

QString CSimulatedWifi::ActiveId(const QString& interfaceName) const {
    for (const QJsonValue& device : State().value(QStringLiteral("devices")).toArray()) {
        if (device.toObject().value(QStringLiteral("interface")).toString() == interfaceName)
            return device.toObject().value(QStringLiteral("active_id")).toString();
    }
    return QString();
}
