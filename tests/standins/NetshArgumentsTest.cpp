#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <QFileInfo>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

QByteArray CommandLineOf(qint64 pid) {
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A bus socket that takes connections into its backlog but never answers keeps netsh
// waiting, long enough to look at its command line from outside as any local user could.
TEST(NetshArguments, KeyLeavesTheProcessListAtOnce) {
    QTemporaryDir dir;
    const int silentBus = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = dir.filePath("bus").toUtf8();
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(silentBus, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silentBus, 4), 0);

    QProcess netsh;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath("bus"));
    netsh.setProcessEnvironment(environment);
    netsh.start(STANDIN_FOLDER "/netsh", {"wlan", "set", "profileparameter", "name=Home",
                                          "keyMaterial=SecretKey-1234", "connectionmode=auto"});
    ASSERT_TRUE(netsh.waitForStarted());

    QElapsedTimer waited;
    waited.start();
    QByteArray seen = CommandLineOf(netsh.processId());
    while (seen.contains("SecretKey") && waited.elapsed() < 10000) {
        QThread::msleep(5);
        seen = CommandLineOf(netsh.processId());
    }
    // netsh is still waiting for the bus, and its arguments no longer show the key.
    EXPECT_EQ(netsh.state(), QProcess::Running);
    EXPECT_FALSE(seen.contains("SecretKey")) << seen.toStdString();
    EXPECT_TRUE(seen.startsWith(QByteArray(STANDIN_FOLDER "/netsh"))) << seen.toStdString();
    netsh.kill();
    netsh.waitForFinished();
    close(silentBus);
}

// The program's runner writes the key only once netsh asks for it on its standard
// input (a socket then); by then netsh must be out of reach of the user's other
// processes. The kernel shows that in who owns /proc/PID/status: root for a process
// that may not be dumped, the process's own user otherwise. As root, whom every
// /proc file belongs to, netsh runs as "nobody".
TEST(NetshArguments, AsksForTheKeyOnlyOnceUndumpable) {
    QTemporaryDir dir;
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int ours = ends[0];
    const int its = ends[1];
    const QByteArray noBus = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir.filePath("no-bus").toUtf8();
    std::vector<std::string> arguments;
    if (geteuid() == 0)
        arguments = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", STANDIN_FOLDER "/netsh"};
    else
        arguments = {STANDIN_FOLDER "/netsh"};
    for (const char* argument : {"wlan", "set", "profileparameter", "name=Home", "keyMaterial=*"})
        arguments.emplace_back(argument);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> environment{const_cast<char*>(noBus.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, its, STDIN_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(its);
    ASSERT_EQ(spawned, 0);

    pollfd asked{ours, POLLIN, 0};
    ASSERT_EQ(poll(&asked, 1, 20000), 1) << "netsh never asked for its key";
    EXPECT_EQ(QFileInfo(QString("/proc/%1/status").arg(pid)).ownerId(), 0u) << "netsh asked while dumpable";
    char request = 0;
    EXPECT_EQ(recv(ours, &request, 1, 0), 1);
    // Given the key, netsh goes on to the bus, which is not there.
    ASSERT_EQ(send(ours, "the-key-1234", 12, MSG_NOSIGNAL), 12);
    shutdown(ours, SHUT_WR);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    close(ours);
}

// The key on standard input: netsh takes no more than a key can be and waits no
// longer than its deadline, and says which went wrong; it never waits for ever nor
// fills its memory with what it is handed.
TEST(NetshArguments, KeyInputThatIsTooLongOrNeverEndsIsRefused) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray input;
        bool close;
        const char* message;
    } cases[] = {
        {"too long", QByteArray(8 * 1024 * 1024, 'k'), true, "The key on standard input is too long.\n"},
        {"never ends", QByteArray("partial-key"), false, "The key on standard input did not end in time.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess netsh;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus"));
        netsh.setProcessEnvironment(environment);
        netsh.start(STANDIN_FOLDER "/netsh",
                    {"wlan", "set", "profileparameter", "name=Home", "keyMaterial=*", "connectionmode=auto"});
        ASSERT_TRUE(netsh.waitForStarted());
        netsh.write(c.input);
        if (c.close)
            netsh.closeWriteChannel();
        EXPECT_TRUE(netsh.waitForFinished(30000)) << "netsh still waits for its key";
        EXPECT_EQ(netsh.exitCode(), 1);
        EXPECT_EQ(netsh.readAllStandardOutput(), c.message);
        if (netsh.state() != QProcess::NotRunning) {
            netsh.kill();
            netsh.waitForFinished();
        }
    }
}

} // namespace
