#include "tests/wlan/InventoryProbe.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

CInventoryProbe::CInventoryProbe() {
    m_program = m_dir.filePath(QStringLiteral("inventory_probe"));
    QFile::copy(QStringLiteral(INVENTORY_PROBE_PATH), m_program);
}

bool CInventoryProbe::Run(const QStringList& environment, const QStringList& arguments) {
    QProcess process;
    process.setEnvironment(environment);
    process.start(m_program, arguments);
    const bool finished = process.waitForFinished(60000);
    m_standardOutput = process.readAllStandardOutput();
    m_standardError = process.readAllStandardError();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString CInventoryProbe::RawLog() const {
    QFile file(m_dir.filePath(QStringLiteral("wifiLogFile.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString CInventoryProbe::UnstampedLog() const {
    QString log = RawLog();
    static const QRegularExpression stamp(QStringLiteral(R"(\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  )"));
    return log.replace(stamp, QStringLiteral("T  "));
}

QJsonObject CInventoryProbe::Window() const {
    return QJsonDocument::fromJson(m_standardOutput).object();
}
