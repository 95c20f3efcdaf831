// The one-window check, with real processes as two starts of the program: where it
// meets (a folder of the user's alone, whatever the environment offers) and how its
// socket treats clients that are not a later start. Each case has its own home,
// runtime, state and cache folders. Where the test runs as root, whom no folder
// refuses, the probes run as "nobody" and the folders are handed to that user; the
// cases that need a folder of another user run only there.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;

bool AsRoot() {
    return geteuid() == 0;
}

mode_t Mode(const QString& path) {
    struct stat info {};
    lstat(path.toUtf8().constData(), &info);
    return info.st_mode & 07777;
}

uid_t Owner(const QString& path) {
    struct stat info {};
    lstat(path.toUtf8().constData(), &info);
    return info.st_uid;
}

// One user's folders, and the probe as that user runs it.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_EQ(chmod(m_root.path().toUtf8().constData(), 0755), 0);
        NewUser("user");
    }

    void TearDown() override { StopServers(); }

    // Folders of the user's own below base, and the environment that names them.
    void NewUser(const QString& base) {
        StopServers();
        m_base = m_root.filePath(base);
        for (const char* folder : {"bin", "home", "run", "state", "cache", "tmp"})
            ASSERT_TRUE(QDir(m_base).mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SINGLE_INSTANCE_PROBE), Path("bin/probe")));
        ASSERT_EQ(chmod(Path("run").toUtf8().constData(), 0700), 0);
        for (const char* folder : {"", "bin", "bin/probe", "home", "run", "state", "cache", "tmp"})
            HandOver(Path(folder));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", Path("home"));
        m_environment.insert("XDG_RUNTIME_DIR", Path("run"));
        m_environment.insert("XDG_STATE_HOME", Path("state"));
        m_environment.insert("XDG_CACHE_HOME", Path("cache"));
        m_environment.insert("TMPDIR", Path("tmp"));
    }

    void StopServers() {
        for (QProcess* server : m_servers) {
            server->kill();
            server->waitForFinished();
            delete server;
        }
        m_servers.clear();
    }

    QString Path(const QString& name) const { return name.isEmpty() ? m_base : m_base + "/" + name; }

    // The user the probes run as owns it.
    void HandOver(const QString& path) const {
        if (AsRoot()) {
            EXPECT_EQ(lchown(path.toUtf8().constData(), kNobody, kNobody), 0) << path.toStdString();
        }
    }

    void StartProbe(QProcess& probe, const QStringList& arguments) const {
        probe.setProcessEnvironment(m_environment);
        if (AsRoot())
            probe.start("setpriv",
                        QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", Path("bin/probe")} +
                            arguments);
        else
            probe.start(Path("bin/probe"), arguments);
    }

    // A first start, running until the test ends; its folder once it has claimed.
    QProcess* Serve(QString* folder = nullptr, const QStringList& extra = {}) {
        auto* server = new QProcess;
        m_servers.push_back(server);
        StartProbe(*server, QStringList{"serve"} + extra);
        while (server->state() != QProcess::NotRunning && !server->canReadLine())
            server->waitForReadyRead(10000);
        const QByteArray first = server->readLine().trimmed();
        if (folder)
            *folder = QString::fromLocal8Bit(first.mid(int(sizeof "folder")));
        while (server->state() != QProcess::NotRunning && !server->canReadLine())
            server->waitForReadyRead(10000);
        EXPECT_EQ(server->readLine(), "claimed\n") << first.toStdString();
        return server;
    }

    // A later start: its output and exit code.
    QByteArray Raise(int* exitCode = nullptr) const {
        QProcess probe;
        StartProbe(probe, {"raise"});
        EXPECT_TRUE(probe.waitForFinished(90000));
        if (exitCode)
            *exitCode = probe.exitCode();
        return probe.readAllStandardOutput();
    }

    // How many requests a running start has served so far.
    static int Raised(QProcess& server) {
        server.waitForReadyRead(200);
        const QByteArray output = server.readAll();
        return static_cast<int>(output.count("raised\n"));
    }

    QTemporaryDir m_root;
    QString m_base;
    QProcessEnvironment m_environment;
    std::vector<QProcess*> m_servers;
};

TEST_F(SingleInstanceTest, MeetsOnlyInAFolderOfTheUsersAlone) {
    struct Case {
        const char* what;
        bool needsAnotherUser;
        std::function<void()> prepare;
        QString expected; // below the case's root
    } cases[] = {
        {"runtime folder ours, 0700", false, [] {}, "run"},
        {"runtime folder open to others", false, [this] { chmod(Path("run").toUtf8().constData(), 0755); },
         "state/Tolvane/run"},
        {"runtime folder unset", false, [this] { m_environment.remove("XDG_RUNTIME_DIR"); },
         "state/Tolvane/run"},
        {"runtime folder relative", false, [this] { m_environment.insert("XDG_RUNTIME_DIR", "run"); },
         "state/Tolvane/run"},
        {"runtime folder a link to ours", false,
         [this] {
             QFile::link(Path("run"), Path("tmp/run-link"));
             m_environment.insert("XDG_RUNTIME_DIR", Path("tmp/run-link"));
         },
         "state/Tolvane/run"},
        {"runtime folder another user's", true, [this] { chown(Path("run").toUtf8().constData(), 0, 0); },
         "state/Tolvane/run"},
        {"no state home set: the home's", false,
         [this] {
             m_environment.remove("XDG_RUNTIME_DIR");
             m_environment.remove("XDG_STATE_HOME");
         },
         "home/.local/state/Tolvane/run"},
        {"our own folder found open to others is narrowed", false,
         [this] {
             m_environment.remove("XDG_RUNTIME_DIR");
             QDir().mkpath(Path("state/Tolvane/run"));
             for (const char* folder : {"state/Tolvane", "state/Tolvane/run"}) {
                 chmod(Path(folder).toUtf8().constData(), 0777);
                 HandOver(Path(folder));
             }
         },
         "state/Tolvane/run"},
        {"our own folder a link: the cache's", false,
         [this] {
             m_environment.remove("XDG_RUNTIME_DIR");
             QDir().mkpath(Path("state/Tolvane"));
             HandOver(Path("state/Tolvane"));
             QFile::link(Path("run"), Path("state/Tolvane/run"));
             lchown(Path("state/Tolvane/run").toUtf8().constData(), AsRoot() ? kNobody : geteuid(),
                    AsRoot() ? kNobody : getegid());
         },
         "cache/Tolvane/run"},
        {"our own folder another user's: the cache's", true,
         [this] {
             m_environment.remove("XDG_RUNTIME_DIR");
             QDir().mkpath(Path("state/Tolvane/run"));
             HandOver(Path("state/Tolvane"));
             chmod(Path("state/Tolvane/run").toUtf8().constData(), 0700);
         },
         "cache/Tolvane/run"},
    };
    int user = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAnotherUser && !AsRoot())
            continue;
        NewUser(QString("user%1").arg(++user));
        c.prepare();
        QString folder;
        QProcess* first = Serve(&folder);
        EXPECT_EQ(folder, Path(c.expected));
        EXPECT_EQ(Mode(folder), 0700u);
        EXPECT_EQ(Owner(folder), AsRoot() ? kNobody : geteuid());
        // A later start finds the first there and raises its window.
        int exitCode = -1;
        EXPECT_EQ(Raise(&exitCode), "folder " + folder.toLocal8Bit() + "\nraised\n");
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Raised(*first), 1);
    }
}

// With no runtime folder, Qt would fall back to a folder under the temporary folder
// named after the user, which any other user can make first; the check then failed
// and two windows ran. Now the second start still finds the first.
TEST_F(SingleInstanceTest, AFolderAnotherUserMadeFirstDoesNotLetTwoWindowsRun) {
    if (!AsRoot())
        GTEST_SKIP() << "needs a folder of another user";
    m_environment.remove("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QDir().mkpath(Path("tmp/runtime-nobody")));
    ASSERT_EQ(chmod(Path("tmp/runtime-nobody").toUtf8().constData(), 0700), 0);
    QProcess* first = Serve();
    int exitCode = -1;
    EXPECT_TRUE(Raise(&exitCode).endsWith("\nraised\n"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Raised(*first), 1);
}

// Where no folder will do, the window runs without the check rather than not at all,
// and the log says so.
TEST_F(SingleInstanceTest, WithoutAPrivateFolderRunsAloneAndSaysSo) {
    m_environment.remove("XDG_RUNTIME_DIR");
    for (const char* home : {"state", "cache"}) {
        QFile::link(Path("tmp"), Path(home) + "/Tolvane");
        lchown((Path(home) + "/Tolvane").toUtf8().constData(), AsRoot() ? kNobody : geteuid(),
               AsRoot() ? kNobody : getegid());
    }
    QString folder;
    Serve(&folder);
    EXPECT_EQ(folder, "");
    QFile log(Path("bin/wifiLogFile.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("  [ERROR]: No private folder for the one-window check"));
}

// A client of the socket, connected or refused; closed when it goes.
class CClient {
public:
    explicit CClient(const QString& path)
        : m_socket(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::copy(name.begin(), name.end(), address.sun_path);
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~CClient() { close(m_socket); }
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;

    bool Connected() const { return m_connected; }
    void Send(const QByteArray& bytes) const {
        EXPECT_EQ(send(m_socket, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
    // Reads what arrives until the server closes its end; false when it has not
    // within the time given.
    bool ReadToEnd(int waitMs, QByteArray* received = nullptr) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < waitMs) {
            pollfd ready{m_socket, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            char buffer[256];
            const ssize_t count = recv(m_socket, buffer, sizeof buffer, 0);
            if (count > 0) {
                m_received.append(buffer, count);
                continue;
            }
            if (count < 0 && errno == EAGAIN)
                continue;
            if (received)
                *received = m_received;
            return true;
        }
        return false;
    }

private:
    int m_socket;
    bool m_connected = false;
    QByteArray m_received;
};

// Only the one line "raise" is answered. A client that says nothing, too much or
// something else is dropped: at once, or when the short deadline has passed.
TEST_F(SingleInstanceTest, AnswersOneLineAndDropsEveryOtherClient) {
    QString folder;
    QProcess* first = Serve(&folder);
    const QString socketPath = folder + QString("/tolvane-%1.socket").arg(AsRoot() ? kNobody : getuid());
    // Only the user may connect, whatever the folder's rights become.
    EXPECT_EQ(Mode(socketPath), 0700u);
    EXPECT_EQ(Owner(socketPath), AsRoot() ? kNobody : geteuid());
    struct Case {
        const char* what;
        QByteArray sends;
        QByteArray answer;
        int raised;
    } cases[] = {
        {"the request", "raise\n", "raised\n", 1},
        {"nothing", "", "", 0},
        {"the request without its line feed", "raise", "", 0},
        {"two requests", "raise\nraise\n", "", 0},
        {"the request and more", "raise\nmore", "", 0},
        {"another line", "hello\n", "", 0},
        {"a long line", QByteArray(200, 'r') + "\n", "", 0},
        {"much without a line feed", QByteArray(100000, 'r'), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CClient client(socketPath);
        ASSERT_TRUE(client.Connected());
        if (!c.sends.isEmpty())
            client.Send(c.sends);
        QByteArray answer;
        EXPECT_TRUE(client.ReadToEnd(10000, &answer)) << "the client was kept";
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(Raised(*first), c.raised);
    }
}

// Idle clients by the hundred neither use up the running start's descriptors (which
// made Qt close the socket for the rest of the run) nor keep a later start out once
// they are gone.
TEST_F(SingleInstanceTest, IdleClientsCannotCloseTheSocket) {
    QString folder;
    // Few descriptors, as a long run that holds many would have left.
    QProcess* first = Serve(&folder, {"24"});
    const QString socketPath = folder + QString("/tolvane-%1.socket").arg(AsRoot() ? kNobody : getuid());
    std::vector<std::unique_ptr<CClient>> idle;
    for (int i = 0; i < 40; ++i)
        idle.push_back(std::make_unique<CClient>(socketPath));
    // Each is dropped in turn, a short deadline apiece.
    QElapsedTimer waited;
    waited.start();
    int connected = 0;
    for (const auto& client : idle) {
        if (!client->Connected())
            continue;
        ++connected;
        ASSERT_TRUE(client->ReadToEnd(static_cast<int>(std::max<qint64>(0, 60000 - waited.elapsed()))))
            << "an idle client was kept";
    }
    EXPECT_GT(connected, 24);
    idle.clear();
    int exitCode = -1;
    EXPECT_TRUE(Raise(&exitCode).endsWith("\nraised\n"));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Raised(*first), 1);
}

} // namespace
