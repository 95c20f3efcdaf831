#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace {

// How long a later start tries to reach the first one, which may still be setting
// up its socket right after taking the lock.
constexpr int kReachAttempts = 20;
constexpr int kReachPauseMs = 100;
constexpr int kAnswerWaitMs = 3000;

QString BaseName() {
    return QStringLiteral("tolvane-%1").arg(::getuid());
}

} // namespace

CSingleInstance::CSingleInstance() {
    connect(&m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
}

CSingleInstance::~CSingleInstance() {
    m_server.close();
}

QString CSingleInstance::RuntimeFolder() {
    // Qt checks the folder is the user's own and private (0700), and makes a private
    // one under the temporary folder when the variable is missing.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString CSingleInstance::LockPath() {
    return QDir(RuntimeFolder()).filePath(BaseName() + QStringLiteral(".lock"));
}

QString CSingleInstance::SocketPath() {
    return QDir(RuntimeFolder()).filePath(BaseName() + QStringLiteral(".socket"));
}

bool CSingleInstance::Claim() {
    if (RuntimeFolder().isEmpty())
        return true; // nowhere private to meet: run alone rather than not at all
    m_lock = std::make_unique<QLockFile>(LockPath());
    // Held for the whole run, however long; only a dead owner makes it stale.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        return true; // the folder refused the file: run alone rather than not at all
    }
    // Whatever socket is there was left by a run that no longer holds the lock.
    QLocalServer::removeServer(SocketPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(SocketPath());
    return true;
}

bool CSingleInstance::RaiseRunning() {
    for (int attempt = 0; attempt < kReachAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(kAnswerWaitMs)) {
            socket.write(kRaiseRequest);
            if (!socket.waitForBytesWritten(kAnswerWaitMs))
                return false;
            while (!socket.canReadLine() && socket.waitForReadyRead(kAnswerWaitMs)) {
            }
            return socket.readLine(64) == kRaisedReply;
        }
        QThread::msleep(kReachPauseMs);
    }
    return false;
}

void CSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Only the one request is understood; anything longer or else is dropped.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            if (socket->readLine(64) == kRaiseRequest) {
                if (m_raise)
                    m_raise();
                socket->write(kRaisedReply);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}
