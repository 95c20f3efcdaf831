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

} // namespace
