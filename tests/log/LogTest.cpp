#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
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
    // environment: variables set for the probe on top of ours. umask: the probe's.
    int Run(const QStringList& actions, QByteArray* standardError = nullptr, bool asNobody = false,
            const QStringList& environment = {}, const char* umask = "022") {
        QProcess process;
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : environment)
            variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
        process.setProcessEnvironment(variables);
        QStringList command{"-c", QStringLiteral("umask %1; exec \"$0\" \"$@\"").arg(umask)};
        if (asNobody && geteuid() == 0)
            command << "setpriv"
                    << "--reuid=65534"
                    << "--regid=65534"
                    << "--clear-groups";
        process.start("/bin/sh", command << m_program << actions);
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

TEST(LogFile, UnwritableFolderWithoutAStateFolderLeavesNoFileAndTheRunGoesOn) {
    LogProbe probe;
    // The state folder's parent cannot be written either.
    QTemporaryDir state;
    QFile::setPermissions(state.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Root writes into any folder, so there the probe runs as the folder's owner "nobody".
    if (geteuid() == 0) {
        ASSERT_EQ(chown(probe.Folder().toUtf8().constData(), 65534, 65534), 0);
    }
    QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::ExeOwner);
    QByteArray standardError;
    EXPECT_EQ(probe.Run({"info"}, &standardError, true, {"XDG_STATE_HOME=" + state.filePath("xdg")}), 0);
    EXPECT_EQ(standardError, "plain 42\n");
    QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFile::exists(probe.Folder() + "/wifiLogFile.log"));
    QFile::setPermissions(state.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFile::exists(state.filePath("xdg")));
}

// Root may write into any folder: for the probe to meet folder permissions it runs as
// "nobody", who then must own the folders it is meant to use.
void GiveToProbeUser(const QString& path) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.toUtf8().constData(), 65534, 65534), 0);
    }
}

QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
}

mode_t Mode(const QString& path) {
    struct stat status {};
    return lstat(path.toUtf8().constData(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

TEST(LogFile, IsCreatedForItsUserAlone) {
    LogProbe probe;
    // Even a permissive umask gives no one else a look at the key lengths.
    ASSERT_EQ(probe.Run({"info"}, nullptr, false, {}, "000"), 0);
    EXPECT_EQ(Mode(probe.Folder() + "/wifiLogFile.log"), 0600u);
    // A log an earlier run left readable for others is narrowed.
    ASSERT_EQ(chmod((probe.Folder() + "/wifiLogFile.log").toUtf8().constData(), 0644), 0);
    ASSERT_EQ(probe.Run({"info"}), 0);
    EXPECT_EQ(Mode(probe.Folder() + "/wifiLogFile.log"), 0600u);
    EXPECT_EQ(Unstamped(probe.Log()).count("plain 42"), 2);
}

// Something planted under the log's name in a folder others may write: our lines
// never reach another file, the planted thing stays as it was, and the run goes on.
TEST(LogFile, APlantedLogIsNeverWritten) {
    enum class Plant { Symlink, HardLink, Fifo, OthersFile };
    for (const Plant plant : {Plant::Symlink, Plant::HardLink, Plant::Fifo, Plant::OthersFile}) {
        SCOPED_TRACE(static_cast<int>(plant));
        LogProbe probe;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("profile");
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("export PATH=/usr/bin\n");
        }
        const QByteArray log = (probe.Folder() + "/wifiLogFile.log").toUtf8();
        switch (plant) {
        case Plant::Symlink:
            ASSERT_EQ(symlink(target.toUtf8().constData(), log.constData()), 0);
            break;
        case Plant::HardLink:
            ASSERT_EQ(link(target.toUtf8().constData(), log.constData()), 0);
            break;
        case Plant::Fifo:
            ASSERT_EQ(mkfifo(log.constData(), 0666), 0);
            break;
        case Plant::OthersFile:
            ASSERT_TRUE(QFile::copy(target, probe.Folder() + "/wifiLogFile.log"));
            ASSERT_EQ(chmod(log.constData(), 0666), 0);
            if (geteuid() == 0)
                ASSERT_EQ(chown(log.constData(), 65534, 65534), 0);
            else
                GTEST_SKIP() << "a file of another user can only be made as root";
            break;
        }
        QByteArray standardError;
        EXPECT_EQ(
            probe.Run({"info"}, &standardError, false, {"XDG_STATE_HOME=" + elsewhere.filePath("state")}), 0);
        EXPECT_EQ(standardError, "plain 42\n");
        EXPECT_EQ(ReadFile(target), "export PATH=/usr/bin\n");
        if (plant != Plant::Fifo) {
            EXPECT_EQ(ReadFile(probe.Folder() + "/wifiLogFile.log"), "export PATH=/usr/bin\n");
        }
        if (plant == Plant::Symlink) {
            EXPECT_EQ(QFileInfo(probe.Folder() + "/wifiLogFile.log").symLinkTarget(), target);
        }
    }
}

TEST(LogFile, ALogOverTenMebibytesMakesWayForANewOne) {
    constexpr qint64 kLimit = 10 * 1024 * 1024;
    struct Case {
        qint64 size;
        bool rotated;
    } cases[] = {{kLimit, false}, {kLimit + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        LogProbe probe;
        const QString path = probe.Folder() + "/wifiLogFile.log";
        const QByteArray old = QByteArray(c.size - 1, 'o') + '\n';
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
            QFile older(path + ".1");
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("the generation before\n");
        }
        ASSERT_EQ(probe.Run({"info"}), 0);
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QFile earlier(path + ".1");
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        if (c.rotated) {
            // The old log whole in the one earlier generation, the new one from the banner.
            EXPECT_EQ(earlier.readAll(), old);
            EXPECT_EQ(Unstamped(QString::fromUtf8(text)), "T  " + kBanner + "T  [INFO]: plain 42\n");
        } else {
            EXPECT_EQ(earlier.readAll(), "the generation before\n");
            EXPECT_TRUE(text.startsWith(old));
            EXPECT_EQ(text.size(), old.size() + 21 + kBanner.size() + 21 + 17);
        }
    }
}

// A program folder the user cannot write (an installation for all users): the log
// goes to the user's state folder, made 0700, never through a symlink.
TEST(LogFile, UnwritableProgramFolderLogsToTheStateFolder) {
    QTemporaryDir state;
    const QString xdgState = state.filePath("xdg");
    const QString home = state.filePath("home");
    ASSERT_TRUE(QDir(home).mkpath("."));
    ASSERT_TRUE(QDir(state.filePath("elsewhere")).mkpath("."));
    for (const QString& path : {state.path(), home, state.filePath("elsewhere")})
        GiveToProbeUser(path);
    struct Case {
        QStringList environment;
        QString folder; // where the log must be
    } cases[] = {
        {{"XDG_STATE_HOME=" + xdgState}, xdgState + "/Tolvane"},
        {{"XDG_STATE_HOME=", "HOME=" + home}, home + "/.local/state/Tolvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        LogProbe probe;
        GiveToProbeUser(probe.Folder());
        QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_EQ(probe.Run({"info"}, nullptr, true, c.environment), 0);
        ASSERT_EQ(probe.Run({"error-zero"}, nullptr, true, c.environment), 0);
        QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(QFile::exists(probe.Folder() + "/wifiLogFile.log"));
        EXPECT_EQ(Unstamped(ReadFile(c.folder + "/wifiLogFile.log")),
                  "T  " + kBanner + "T  [INFO]: plain 42\n" + "T  " + kBanner +
                      "T  [ERROR]: [0]:Success :failed here\n");
        EXPECT_EQ(Mode(c.folder), 0700u);
        EXPECT_EQ(Mode(c.folder + "/wifiLogFile.log"), 0600u);
    }
    // Every folder we made is ours alone.
    EXPECT_EQ(Mode(xdgState), 0700u);
    EXPECT_EQ(Mode(home + "/.local"), 0700u);
    EXPECT_EQ(Mode(home + "/.local/state"), 0700u);

    // A Tolvane folder planted as a symlink is not followed.
    const QString planted = state.filePath("planted");
    ASSERT_TRUE(QDir(planted + "/state").mkpath("."));
    GiveToProbeUser(planted);
    GiveToProbeUser(planted + "/state");
    ASSERT_EQ(symlink(state.filePath("elsewhere").toUtf8().constData(),
                      (planted + "/state/Tolvane").toUtf8().constData()),
              0);
    LogProbe probe;
    GiveToProbeUser(probe.Folder());
    QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::ExeOwner);
    QByteArray standardError;
    EXPECT_EQ(probe.Run({"info"}, &standardError, true, {"XDG_STATE_HOME=" + planted + "/state"}), 0);
    QFile::setPermissions(probe.Folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(standardError, "plain 42\n");
    EXPECT_TRUE(QDir(state.filePath("elsewhere")).isEmpty());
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

TEST(LogFile, EntriesFromThreeThreadsNeverMix) {
    LogProbe probe;
    ASSERT_EQ(probe.Run({"threads"}), 0);
    const QStringList lines = Unstamped(probe.Log()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 601);
    const QRegularExpression whole(
        R"(^T  \[(INFO\]: (composed|formatted)|ERROR\]: error) line \d+ part a, part b$)");
    for (int i = 1; i < lines.size(); ++i)
        ASSERT_TRUE(whole.match(lines[i]).hasMatch()) << lines[i].toStdString();
    for (const char* writer : {"composed", "formatted", "error line"})
        EXPECT_EQ(lines.filter(writer).size(), 200) << writer;
}
