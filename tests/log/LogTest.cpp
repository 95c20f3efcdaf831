#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString kBanner =
    "[ALWAYS]: <=============================== START OF PROGRAM ===============================>\n";
const QString kStamp = R"(\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  )";

// Runs a copy of log_probe from a fresh folder and returns that folder's log.
class LogProbe {
public:
    LogProbe() {
        m_program = m_dir.filePath("log_probe");
        QFile::copy(QStringLiteral(LOG_PROBE_PATH), m_program);
    }

    // asNobody: as the user "nobody" where the test runs as root, so that folder
    // permissions apply to the probe.
    int Run(const QStringList& actions, QByteArray* standardError = nullptr, bool asNobody = false) {
        QProcess process;
        if (asNobody && geteuid() == 0)
            process.start("setpriv",
                          QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", m_program} +
                              actions);
        else
            process.start(m_program, actions);
        process.waitForFinished(30000);
        if (standardError)
            *standardError = process.readAllStandardError();
        return process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    }

    QString Log() const {
        QFile file(m_dir.filePath("wifiLogFile.log"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_program;
};

// Replaces each leading timestamp by "T  " after checking its form.
QString Unstamped(const QString& log) {
    QString text = log;
    return text.replace(QRegularExpression(kStamp), "T  ");
}

} // namespace

TEST(LogFile, EntriesAreWrittenByteForByte) {
    struct Case {
        const char* action;
        QString expectedAfterBanner;
    } cases[] = {
        {"info", "T  [INFO]: plain 42\n"},
        // No line end is added: an entry without one runs into the next.
        {"no-newline", "T  [INFO]: firstT  [INFO]: second\n"},
        {"empty", "T  [INFO]: "},
        {"error-zero", "T  [ERROR]: [0]:Success :failed here\n"},
        {"error-enoent", "T  [ERROR]: [2]:No such file or directory :open\n"},
        // The composed stream is logged as it stands, never used as a format.
        {"percent", "T  [INFO]: SSID: 100%free %s %n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        LogProbe probe;
        QByteArray standardError;
        ASSERT_EQ(probe.Run({c.action}, &standardError), 0);
        EXPECT_EQ(Unstamped(probe.Log()), "T  " + kBanner + c.expectedAfterBanner);
        EXPECT_TRUE(QRegularExpression("^" + kStamp).match(probe.Log()).hasMatch());
        // The text goes to standard error too, without timestamp or prefix.
        QString expectedEcho = c.expectedAfterBanner;
        expectedEcho.replace(QRegularExpression(R"(T  \[(INFO|ERROR)\]: )"), "");
        EXPECT_EQ(QString::fromUtf8(standardError), expectedEcho);
    }
}

TEST(LogFile, LongMessagesAreCutAtTheirLimits) {
    LogProbe probe;
    ASSERT_EQ(probe.Run({"long", "long-error"}), 0);
    const QStringList entries = Unstamped(probe.Log()).split("T  ", Qt::SkipEmptyParts);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1], "[INFO]: " + QString(2047, 'x'));
    const QString errorText = entries[2].mid(QString("[ERROR]: ").size());
    EXPECT_EQ(errorText.size(), 1023);
    EXPECT_TRUE(errorText.startsWith("[0]:Success :yyy"));
}

TEST(LogFile, TwoRunsLeaveTwoBannersEachFirstOfItsRun) {
    LogProbe probe;
    ASSERT_EQ(probe.Run({"info"}), 0);
    ASSERT_EQ(probe.Run({"error-zero"}), 0);
    EXPECT_EQ(Unstamped(probe.Log()), "T  " + kBanner + "T  [INFO]: plain 42\n" + "T  " + kBanner +
                                          "T  [ERROR]: [0]:Success :failed here\n");
}

TEST(LogFile, UnwritableFolderLeavesNoFileAndTheRunGoesOn) {
    LogProbe probe;
    // Root writes into any folder, so there the probe runs as the folder's owner "nobody".
    if (geteuid() == 0) {
        ASSERT_EQ(chown(probe.Folder().toUtf8().constData(), 65534, 65534), 0);
    }
    QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::ExeOwner);
    QByteArray standardError;
    EXPECT_EQ(probe.Run({"info"}, &standardError, true), 0);
    EXPECT_EQ(standardError, "plain 42\n");
    QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFile::exists(probe.Folder() + "/wifiLogFile.log"));
}

TEST(LogFile, LogFileThatCannotBeOpenedIsSkippedSilently) {
    // Works as root too: a folder where the log file should be cannot be opened as a file.
    LogProbe probe;
    ASSERT_TRUE(QDir(probe.Folder()).mkdir("wifiLogFile.log"));
    QByteArray standardError;
    EXPECT_EQ(probe.Run({"info"}, &standardError), 0);
    EXPECT_EQ(standardError, "plain 42\n");
}

TEST(LogFile, EntryReachesTheFileBeforeAKill) {
    LogProbe probe;
    EXPECT_EQ(probe.Run({"kill"}), -1);
    EXPECT_EQ(Unstamped(probe.Log()), "T  " + kBanner + "T  [INFO]: before kill\n");
}

TEST(LogFile, ComposedLinesFromTwoThreadsNeverMix) {
    LogProbe probe;
    ASSERT_EQ(probe.Run({"threads"}), 0);
    const QStringList lines = Unstamped(probe.Log()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 401);
    const QRegularExpression whole(R"(^T  \[INFO\]: thread [01] line \d+ part a, part b$)");
    for (int i = 1; i < lines.size(); ++i)
        ASSERT_TRUE(whole.match(lines[i]).hasMatch()) << lines[i].toStdString();
}
