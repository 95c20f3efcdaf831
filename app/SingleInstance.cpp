#include "app/SingleInstance.h"

#include "log/LogFile.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How long a later start tries to reach the first one, which may still be setting
// up its socket right after taking the lock.
constexpr int kReachAttempts = 20;
constexpr int kReachPauseMs = 100;
constexpr int kAnswerWaitMs = 3000;
// A request this long without a line feed is none of ours.
constexpr qsizetype kLongestRequest = 64;

QString BaseName() {
    return QStringLiteral("tolvane-%1").arg(::getuid());
}

// A descriptor (a folder's, a socket's) closed on every path out.
class DescriptorHandle {
public:
    explicit DescriptorHandle(int descriptor) : m_descriptor(descriptor) {}
    ~DescriptorHandle() {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    DescriptorHandle(const DescriptorHandle&) = delete;
    DescriptorHandle& operator=(const DescriptorHandle&) = delete;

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
    const DescriptorHandle folder(open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
        const DescriptorHandle outer(parent);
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

// The socket's address, or false when the path does not fit in one.
bool SocketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    return true;
}

// Waits up to timeoutMs for the descriptor to be ready for the events.
bool WaitFor(int descriptor, short events, int timeoutMs) {
    pollfd ready{descriptor, events, 0};
    int result;
    while ((result = poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    return result > 0;
}

// One try at the running start: the request, and whether "raised" came back. errno
// tells a start not (yet) listening from one that did not answer.
bool AskToRaise(const sockaddr_un& address) {
    const DescriptorHandle handle(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int client = handle.Get();
    if (client < 0)
        return false;
    // A full queue at the running start makes connect wait: as long as for an answer.
    const timeval wait{kAnswerWaitMs / 1000, (kAnswerWaitMs % 1000) * 1000};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    const size_t length = std::strlen(CSingleInstance::kRaiseRequest);
    if (send(client, CSingleInstance::kRaiseRequest, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length))
        return false;
    std::string reply;
    char buffer[kLongestRequest];
    while (reply.find('\n') == std::string::npos && reply.size() < sizeof buffer) {
        if (!WaitFor(client, POLLIN, kAnswerWaitMs)) {
            errno = ETIMEDOUT;
            return false;
        }
        const ssize_t count = recv(client, buffer, sizeof buffer - reply.size(), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(count));
    }
    errno = 0;
    return reply.substr(0, reply.find('\n') + 1) == CSingleInstance::kRaisedReply;
}

} // namespace

CSingleInstance::CSingleInstance() {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { EndServing(false); });
}

CSingleInstance::~CSingleInstance() {
    m_waiting.reset();
    EndServing(false);
    if (m_listening >= 0)
        close(m_listening);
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
    // Without the socket later starts go unanswered; this one still runs.
    Listen();
    return true;
}

bool CSingleInstance::Listen() {
    sockaddr_un address{};
    if (!SocketAddress(SocketPath(), address))
        return false;
    m_listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listening < 0)
        return false;
    // Whatever socket is there was left by a run that no longer holds the lock.
    unlink(address.sun_path);
    // The folder is the user's alone, and so is the socket in it.
    if (bind(m_listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(address.sun_path, S_IRWXU) != 0 || listen(m_listening, kMostWaiting) != 0) {
        close(m_listening);
        m_listening = -1;
        return false;
    }
    m_waiting = std::make_unique<QSocketNotifier>(m_listening, QSocketNotifier::Read);
    connect(m_waiting.get(), &QSocketNotifier::activated, this, &CSingleInstance::ServeNext);
    return true;
}

bool CSingleInstance::RaiseRunning() {
    sockaddr_un address{};
    if (!SocketAddress(SocketPath(), address))
        return false;
    for (int attempt = 0; attempt < kReachAttempts; ++attempt) {
        if (AskToRaise(address))
            return true;
        // Not there yet or its queue full: the first start may still be setting up its
        // socket right after taking the lock. Connected but unanswered ends the asking.
        if (errno != ECONNREFUSED && errno != ENOENT && errno != EAGAIN && errno != EINPROGRESS)
            return false;
        QThread::msleep(kReachPauseMs);
    }
    return false;
}

void CSingleInstance::ServeNext() {
    if (m_serving >= 0 || m_listening < 0)
        return;
    int client;
    while ((client = accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) < 0 &&
           errno == EINTR) {
    }
    // None waiting, or no descriptor to take one with: it stays in the kernel's queue
    // for the next time the socket is ready.
    if (client < 0)
        return;
    m_serving = client;
    // The rest wait in the kernel's queue until this one is done.
    m_waiting->setEnabled(false);
    m_received.clear();
    m_request = std::make_unique<QSocketNotifier>(client, QSocketNotifier::Read);
    connect(m_request.get(), &QSocketNotifier::activated, this, &CSingleInstance::OnRequestData);
    m_deadline.start(kRequestDeadlineMs);
    // What came with the connection is read at once.
    OnRequestData();
}

void CSingleInstance::OnRequestData() {
    if (m_serving < 0)
        return;
    // Reads what is there, though not past the longest request: more than that is no
    // request of ours.
    bool ended = false;
    char buffer[kLongestRequest + 1];
    while (m_received.size() <= kLongestRequest) {
        const ssize_t count = recv(m_serving, buffer, sizeof buffer, 0);
        if (count > 0) {
            m_received.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        ended = count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (!m_received.contains('\n')) {
        // Gone before its line was whole, or too much without one.
        if (ended || m_received.size() >= kLongestRequest)
            EndServing(false);
        return;
    }
    // Exactly the one line: anything after it is a client we do not know.
    const bool understood = m_received == kRaiseRequest;
    if (understood && m_raise)
        m_raise();
    EndServing(understood);
}

void CSingleInstance::EndServing(bool answer) {
    m_deadline.stop();
    m_request.reset();
    const int client = std::exchange(m_serving, -1);
    if (client < 0)
        return;
    // A few bytes into a socket nothing has been written to never wait.
    if (answer)
        send(client, kRaisedReply, std::strlen(kRaisedReply), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(client);
    if (m_waiting) {
        m_waiting->setEnabled(true);
        // The notifier tells of the socket becoming ready, not of clients already
        // queued: look for the next one once back in the event loop.
        QMetaObject::invokeMethod(this, &CSingleInstance::ServeNext, Qt::QueuedConnection);
    }
}
