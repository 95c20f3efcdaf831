#include "app/SingleInstance.h"

#include "log/LogFile.h"

#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How long a later start tries to reach the first one, which may still be setting
// up its socket right after taking the lock.
constexpr int kReachAttempts = 20;
constexpr int kReachPauseMs = 100;
constexpr int kAnswerWaitMs = 3000;
// The longest request understood, its line feed included.
constexpr qint64 kLongestRequest = 64;

QString BaseName() {
    return QStringLiteral("tolvane-%1").arg(::getuid());
}

// A folder descriptor closed on every path out.
class FolderHandle {
public:
    explicit FolderHandle(int descriptor) : m_descriptor(descriptor) {}
    ~FolderHandle() {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// $XDG_RUNTIME_DIR as the XDG base-directory rules have it: an absolute path to a
// folder of the user's, which nobody else may enter, and not a link to one, which
// the link's owner could point elsewhere.
bool IsOurRuntimeDir(const char* path) {
    if (path == nullptr || path[0] != '/')
        return false;
    const FolderHandle folder(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    return folder.Get() >= 0 && fstat(folder.Get(), &info) == 0 && info.st_uid == geteuid() &&
           (info.st_mode & 07777) == 0700;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// $variable when it is an absolute path (a relative one is to be ignored), else
// fallback below the home folder.
std::string XdgHome(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallback;
}

// Makes the missing folders of a path, each 0700; existing ones are the user's
// own business, as the path is the user's own choice.
bool MakeFolders(const std::string& path) {
    for (size_t end = path.find('/', 1); true; end = path.find('/', end + 1)) {
        if (mkdir(path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            return true;
    }
}

// home/Tolvane/run, each of the two made 0700 where missing and taken only when it is
// a folder of the user's own, not a link; rights for others on one are taken away.
QString OwnFolderBelow(const std::string& home) {
    if (home.empty() || !MakeFolders(home))
        return QString();
    int parent = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* name : {"Tolvane", "run"}) {
        const FolderHandle outer(parent);
        if (outer.Get() < 0 || (mkdirat(outer.Get(), name, 0700) != 0 && errno != EEXIST))
            return QString();
        parent = openat(outer.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        const bool ours = parent >= 0 && fstat(parent, &info) == 0 && info.st_uid == geteuid() &&
                          ((info.st_mode & 077) == 0 || fchmod(parent, 0700) == 0);
        if (!ours) {
            if (parent >= 0)
                close(parent);
            return QString();
        }
    }
    close(parent);
    return QString::fromStdString(home + "/Tolvane/run");
}

QString FindRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsOurRuntimeDir(runtime))
        return QString::fromLocal8Bit(runtime);
    for (const auto& [variable, fallback] :
         {std::pair{"XDG_STATE_HOME", ".local/state"}, std::pair{"XDG_CACHE_HOME", ".cache"}}) {
        if (const QString own = OwnFolderBelow(XdgHome(variable, fallback)); !own.isEmpty())
            return own;
    }
    return QString();
}

} // namespace

CSingleInstance::CSingleInstance() {
    // Waiting clients hold descriptors; past this many Qt stops accepting, and the
    // kernel's queue holds the rest, where they cost us nothing.
    m_server.setMaxPendingConnections(kMostWaiting);
    connect(&m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { EndServing(false); });
}

CSingleInstance::~CSingleInstance() {
    m_server.close();
}

QString CSingleInstance::RuntimeFolder() {
    static const QString folder = FindRuntimeFolder();
    return folder;
}

QString CSingleInstance::LockPath() {
    return QDir(RuntimeFolder()).filePath(BaseName() + QStringLiteral(".lock"));
}

QString CSingleInstance::SocketPath() {
    return QDir(RuntimeFolder()).filePath(BaseName() + QStringLiteral(".socket"));
}

bool CSingleInstance::Claim() {
    if (RuntimeFolder().isEmpty()) {
        CLogFile::Instance().Error("No private folder for the one-window check (neither $XDG_RUNTIME_DIR nor "
                                   "the state or cache folder will do); this window runs without it\n");
        return true; // nowhere private to meet: run alone rather than not at all
    }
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
            return socket.readLine(kLongestRequest) == kRaisedReply;
        }
        QThread::msleep(kReachPauseMs);
    }
    return false;
}

void CSingleInstance::OnNewConnection() {
    ServeNext();
}

void CSingleInstance::ServeNext() {
    if (m_serving)
        return;
    m_serving = m_server.nextPendingConnection();
    if (!m_serving)
        return;
    connect(m_serving, &QLocalSocket::readyRead, this, &CSingleInstance::OnRequestData);
    connect(m_serving, &QLocalSocket::disconnected, this, [this] { EndServing(false); });
    m_deadline.start(kRequestDeadlineMs);
    // What came with the connection has already been read.
    if (m_serving->bytesAvailable() > 0)
        OnRequestData();
}

void CSingleInstance::OnRequestData() {
    if (!m_serving->canReadLine()) {
        if (m_serving->bytesAvailable() >= kLongestRequest)
            EndServing(false);
        return;
    }
    const QByteArray request = m_serving->readLine(kLongestRequest);
    // Exactly the one line: anything after it is a client we do not know.
    const bool understood = request == kRaiseRequest && m_serving->bytesAvailable() == 0;
    if (understood && m_raise)
        m_raise();
    EndServing(understood);
}

void CSingleInstance::EndServing(bool answer) {
    m_deadline.stop();
    QLocalSocket* socket = std::exchange(m_serving, nullptr);
    if (!socket)
        return;
    // Nothing the client does from here on reaches us.
    socket->disconnect(this);
    if (answer) {
        // The reply goes out before the socket closes.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(kRaisedReply);
        socket->disconnectFromServer();
        if (socket->state() == QLocalSocket::UnconnectedState)
            socket->deleteLater();
    } else {
        socket->abort();
        socket->deleteLater();
    }
    ServeNext();
}
