#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
