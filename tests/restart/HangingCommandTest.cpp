// Commands that never end, and a program that goes away while one runs: the restart
// still ends, and no command outlives the program that started it.
#include "tests/support/ProcessAlive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

// The restart probe with the real cmd and powershell stand-ins beside it, and in place
// of netsh a script that never ends. It writes its parent's id, its own and its
// child's to "pids", so the test can look for each in the process table.
class HangingCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"bin", "home", "path", "out"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RESTART_PROBE), Bin("restart_probe")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CRYPTOREG_LIBRARY), Bin("libCryptoReg.so")));
        for (const char* standIn : {"cmd", "powershell"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(STANDIN_FOLDER "/") + standIn, Bin(standIn)));
        QFile netsh(Bin("netsh"));
        ASSERT_TRUE(netsh.open(QIODevice::WriteOnly));
        netsh.write("#!/bin/sh\necho $PPID >> \"$OUT/pids\"; echo $$ >> \"$OUT/pids\"\n"
                    "sleep 100000 & echo $! >> \"$OUT/pids\"\nwait\n");
        netsh.close();
        netsh.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("XDG_CONFIG_HOME", m_root.filePath("home"));
        m_environment.insert("PATH", m_root.filePath("path") + ":/usr/bin:/bin");
        m_environment.insert("OUT", m_root.filePath("out"));
        m_environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_root.filePath("no-bus"));
        m_probe.setProcessEnvironment(m_environment);
        m_probe.setProgram(Bin("restart_probe"));
    }

    // Nothing a failed case left running may outlive the test.
    void TearDown() override {
        m_probe.kill();
        m_probe.waitForFinished(5000);
        for (const qint64 pid : Pids())
            if (ProcessAlive(pid) && pid != getpid())
                kill(static_cast<pid_t>(pid), SIGKILL);
    }

    QString Bin(const char* name) const { return m_root.filePath("bin/") + name; }

    QList<qint64> Pids() const {
        QFile file(m_root.filePath("out/pids"));
        QList<qint64> pids;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    pids << line.toLongLong();
        return pids;
    }

    // Waits until the hanging netsh has recorded its parent, itself and its child.
    bool HangingNetshStarted() const {
        for (int i = 0; i < 300 && Pids().size() < 3; ++i)
            QThread::msleep(100);
        return Pids().size() >= 3;
    }

    // Waits a little for the kernel to end what must end; returns the ids still running.
    // A standard vector: copying an empty QList passes memcpy a null pointer, which
    // the undefined-behaviour checks report inside Qt.
    static std::vector<qint64> StillRunning(const QList<qint64>& pids) {
        std::vector<qint64> running(pids.begin(), pids.end());
        for (int i = 0; i < 50 && !running.empty(); ++i) {
            std::erase_if(running, [](qint64 pid) { return !ProcessAlive(pid); });
            if (!running.empty())
                QThread::msleep(100);
        }
        return running;
    }

    // The log's entries with their timestamps cut off.
    QStringList Entries() const {
        QFile file(Bin("wifiLogFile.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList entries = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        for (QString& line : entries) {
            EXPECT_TRUE(
                QRegularExpression(R"(^\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  )").match(line).hasMatch())
                << line.toStdString();
            line = line.mid(21);
        }
        return entries;
    }

    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    QProcess m_probe;
};

// Six of the seven steps run netsh: each is stopped at the limit, the restart goes on
// and ends with its message, and nothing of the six is left running.
TEST_F(HangingCommandTest, EachHangingStepIsStoppedAndTheRestartEnds) {
    m_probe.setArguments({"Home Net", "never-logged-key", "--fake-clock"});
    QElapsedTimer clock;
    clock.start();
    m_probe.start();
    ASSERT_TRUE(m_probe.waitForFinished(400000));
    EXPECT_EQ(m_probe.exitCode(), 0);
    EXPECT_GE(clock.elapsed(), 6 * 30000);

    QString expected = "confirm Home Net\nrange 0..7\nbutton off\nfield off\n";
    for (int step = 1; step <= 7; ++step)
        expected += QStringLiteral("pause %1\npos %2\n").arg(step == 7 ? 5000 : 1000).arg(step);
    // The key step was stopped too: the key was not saved, whatever came back.
    expected += "check Home Net\nfield on\nbutton on\n"
                "warning Wi-Fi の再起動を試みました\n\n「Home "
                "Net」に接続しましたが、新しいパスワードは保存されていません。"
                " | Wi-Fi再起動\npos 0\n";
    EXPECT_EQ(QString::fromUtf8(m_probe.readAllStandardOutput()), expected);

    // SIGTERM ends each: cmd passes it on and ends by it, the script ends by it.
    const QString stopped = "[ERROR]: The command did not end within 30 seconds and was stopped";
    const QString ended = "[INFO]: Return=1, dwExitCode=143";
    QStringList entries = Entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.takeFirst().startsWith("[ALWAYS]: <====="));
    // The store says once per run where its key comes from.
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.takeFirst().contains("keyring"));
    // The hanging script prints nothing; powershell says why it failed.
    ASSERT_GE(entries.size(), 6);
    EXPECT_TRUE(entries[5].startsWith("[INFO]: Output: ")) << entries[5].toStdString();
    entries.removeAt(5);
    // The key's step also says its key was not taken: the hanging netsh never asked.
    const QString notTaken =
        "[ERROR]: The command did not ask for its standard input, or did not take all of it";
    EXPECT_EQ(entries, QStringList({stopped, ended, stopped, ended, "[INFO]: Return=1, dwExitCode=1", stopped,
                                    notTaken, ended, stopped, ended, stopped, ended, stopped, ended,
                                    "[INFO]: After the restart: wlan0 is connected to SSID[Home Net]",
                                    "[INFO]: Internet connectivity: full"}));

    const QList<qint64> pids = Pids();
    EXPECT_EQ(pids.size(), 6 * 3);
    EXPECT_EQ(StillRunning(pids), std::vector<qint64>());
}

// Ended while cmd runs the hanging netsh, by SIGKILL, which nothing can catch, or by
// a signal that ends it as well: cmd, the script and its child all end with it.
TEST_F(HangingCommandTest, ProgramEndedMidRestartLeavesNoCommandRunning) {
    for (const int signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(m_root.filePath("out/pids"));
        m_probe.setArguments({"Home Net", "home-key"});
        m_probe.start();
        ASSERT_TRUE(m_probe.waitForStarted());
        ASSERT_TRUE(HangingNetshStarted());
        kill(static_cast<pid_t>(m_probe.processId()), signal);
        ASSERT_TRUE(m_probe.waitForFinished(10000));
        EXPECT_EQ(m_probe.exitStatus(), QProcess::CrashExit);
        const QList<qint64> pids = Pids();
        ASSERT_EQ(pids.size(), 3);
        EXPECT_EQ(StillRunning(pids), std::vector<qint64>());
    }
}

// Each stand-in started by a parent that is then killed ends with it: netsh waiting
// for a key that never comes, and cmd with the hanging program it runs and that
// program's child. cmd leads a group of its own, as the runner starts it.
TEST_F(HangingCommandTest, StandInsEndWithTheirParent) {
    struct Case {
        QString program;
        QStringList arguments;
        bool recordsPids;
    } cases[] = {
        {STANDIN_FOLDER "/netsh",
         {"wlan", "set", "profileparameter", "name=x", "keyMaterial=*", "connectionmode=auto"},
         false},
        {"setsid", {Bin("cmd"), "/c", "netsh"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        // The parent hands the stand-in its own standard input, which we keep open.
        QProcess parent;
        parent.setProcessEnvironment(m_environment);
        parent.start("/bin/sh",
                     QStringList{"-c", R"(exec 3<&0; "$0" "$@" <&3 3<&- & echo $!; wait)", c.program} +
                         c.arguments);
        ASSERT_TRUE(parent.waitForStarted());
        ASSERT_TRUE(parent.waitForReadyRead(10000));
        const qint64 standIn = parent.readLine().trimmed().toLongLong();
        ASSERT_GT(standIn, 0);
        QList<qint64> pids{standIn};
        if (c.recordsPids) {
            ASSERT_TRUE(HangingNetshStarted());
            pids << Pids().mid(1);
        } else {
            QThread::msleep(500);
        }
        EXPECT_TRUE(ProcessAlive(standIn));
        parent.kill();
        ASSERT_TRUE(parent.waitForFinished(10000));
        EXPECT_EQ(StillRunning(pids), std::vector<qint64>());
        for (const qint64 pid : pids)
            kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

} // namespace
