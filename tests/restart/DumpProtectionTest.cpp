// The programs that hold Wi-Fi keys leave no core dump and keep their memory from the
// user's other processes. The kernel shows the setting in who owns /proc/PID/status:
// root for a process that may not be dumped, the process's own user otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

TEST(DumpProtection, ProgramsHoldingKeysCannotBeDumped) {
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    // As root every /proc file is root's: the programs run as "nobody" there.
    const bool asNobody = geteuid() == 0;
    // A runtime folder of the test's own: the program's single-instance lock lives
    // there, and a Tolvane running on the desktop must not be taken for this one.
    const QString runtime = state.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (asNobody) {
        ASSERT_EQ(chown(state.path().toUtf8().constData(), 65534, 65534), 0);
        ASSERT_EQ(chown(runtime.toUtf8().constData(), 65534, 65534), 0);
    }
    struct Case {
        QString program;
        QStringList arguments;
    } cases[] = {
        // Stays open on its error message: no wireless service answers.
        {STANDIN_FOLDER "/tolvane", {}},
        // Waits for the key on its standard input, which we keep open.
        {STANDIN_FOLDER "/netsh",
         {"wlan", "set", "profileparameter", "name=x", "keyMaterial=*", "connectionmode=auto"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_STATE_HOME", state.filePath("state"));
        environment.insert("XDG_CONFIG_HOME", state.filePath("config"));
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + state.filePath("no-bus"));
        // Nor the desktop's session bus (its keyring).
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + state.filePath("no-session-bus"));
        environment.insert("XDG_RUNTIME_DIR", runtime);
        process.setProcessEnvironment(environment);
        if (asNobody)
            process.start("setpriv",
                          QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", c.program} +
                              c.arguments);
        else
            process.start(c.program, c.arguments);
        ASSERT_TRUE(process.waitForStarted());
        // First the program must be running as itself (setpriv has changed user and
        // started it); until it has reached its main it is still dumpable: give it time.
        const QString proc = QStringLiteral("/proc/%1/").arg(process.processId());
        for (int i = 0; i < 100 && QFileInfo(proc + "exe").symLinkTarget() != c.program; ++i)
            QThread::msleep(100);
        ASSERT_EQ(QFileInfo(proc + "exe").symLinkTarget(), c.program);
        const QString status = proc + "status";
        for (int i = 0; i < 100 && QFileInfo(status).ownerId() != 0; ++i)
            QThread::msleep(100);
        EXPECT_EQ(QFileInfo(status).ownerId(), 0u);
        // Still there: the ownership was the running program's, not a leftover's.
        EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
        process.kill();
        process.waitForFinished(10000);
    }
}

} // namespace
