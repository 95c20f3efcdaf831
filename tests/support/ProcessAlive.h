#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

// True while pid names a live process: a zombie has ended, whoever collects it.
inline bool ProcessAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// True once pid has ended, within limitMs: a process sent SIGKILL ends only when it
// next runs, which on a busy machine may be a while after the kill.
inline bool ProcessEnds(qint64 pid, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (ProcessAlive(pid)) {
        if (clock.elapsed() > limitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}
