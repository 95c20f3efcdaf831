#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs a copy of inventory_probe from a fresh folder (the log lives beside the
// executable) against a given system bus, and collects what it left behind.
class CInventoryProbe {
public:
    CInventoryProbe();

    // Runs the probe with `environment`; false when it did not exit normally.
    bool Run(const QStringList& environment, const QStringList& arguments = {});

    // The log with each entry's timestamp replaced by "T".
    QString UnstampedLog() const;
    QString RawLog() const;
    const QByteArray& StandardOutput() const { return m_standardOutput; }
    const QByteArray& StandardError() const { return m_standardError; }
    // The window's side: result, title, rows, lists, errorBoxes.
    QJsonObject Window() const;
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_program;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
};
