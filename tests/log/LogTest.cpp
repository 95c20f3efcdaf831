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

    QByteArray Bytes() const {
        QFile file(m_dir.filePath("wifiLogFile.log"));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    QString Log() const { return QString::fromUtf8(Bytes()); }

    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_program;
};

bool IsUtf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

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

// A message is cut at 2047 bytes and an error's text at 1023, each short of a
// character the limit would cut in two: Japanese takes three bytes a character.
TEST(LogFile, LongMessagesAreCutAtTheirLimits) {
    const QChar japanese(0x3042);
    const struct {
        QStringList actions;
        QString info;
        QString error;
    } cases[] = {
        {{"long", "long-error"}, QString(2047, 'x'), "[0]:Success :" + QString(1023 - 13, 'y')},
        {{"long-japanese"},
         QString(2047 / 3, japanese),
         "[0]:Success :" + QString((1023 - 13) / 3, japanese)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions.join(' ').toStdString());
        LogProbe probe;
        ASSERT_EQ(probe.Run(c.actions), 0);
        EXPECT_TRUE(IsUtf8(probe.Bytes()));
        const QStringList entries = Unstamped(probe.Log()).split("T  ", Qt::SkipEmptyParts);
        ASSERT_EQ(entries.size(), 3);
        EXPECT_EQ(entries[1], "[INFO]: " + c.info);
        EXPECT_EQ(entries[2], "[ERROR]: " + c.error);
    }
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

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString UnstampedFile(const QString& path) {
    return Unstamped(QString::fromUtf8(ReadBytes(path)));
}

constexpr qint64 kRotateLimit = 10 * 1024 * 1024;
constexpr qint64 kStampLength = 21; // "2026-12-16.05:00:00  "

// Over the limit at start, the log is moved aside before the run's first entry; an
// entry that takes it past the limit during the run moves it aside after itself.
TEST(LogFile, ALogPastTenMebibytesMakesWayForANewOneAtStartOrDuringTheRun) {
    const QString banner = "T  " + kBanner;
    const QString plain = "T  [INFO]: plain 42\n";
    const QString error = "T  [ERROR]: [0]:Success :failed here\n";
    const qint64 bannerEntry = kStampLength + kBanner.size();
    const qint64 plainEntry = kStampLength + plain.size() - 3;
    struct Case {
        const char* name;
        qint64 size;
        QString movedAside; // after the old content, in "wifiLogFile.log.1"
        QString newLog;
    } cases[] = {
        {"over the limit at start", kRotateLimit + 1, "", banner + plain + error},
        {"at the limit, the banner passes it", kRotateLimit, banner, plain + error},
        {"the first entry passes it", kRotateLimit - bannerEntry, banner + plain, error},
        {"the last entry passes it", kRotateLimit - bannerEntry - plainEntry, banner + plain + error, ""},
        {"the last entry reaches it",
         kRotateLimit - bannerEntry - plainEntry - (kStampLength + error.size() - 3), "<none>",
         banner + plain + error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
        ASSERT_EQ(probe.Run({"info", "error-zero"}), 0);
        const QByteArray earlier = ReadBytes(path + ".1");
        if (c.movedAside == "<none>") {
            EXPECT_EQ(earlier, "the generation before\n");
            const QByteArray text = ReadBytes(path);
            EXPECT_TRUE(text.startsWith(old));
            EXPECT_EQ(Unstamped(QString::fromUtf8(text.mid(old.size()))), c.newLog);
            EXPECT_EQ(text.size(), kRotateLimit);
            continue;
        }
        // The old log whole in the one earlier generation, with what took it past the limit.
        EXPECT_TRUE(earlier.startsWith(old));
        EXPECT_EQ(Unstamped(QString::fromUtf8(earlier.mid(old.size()))), c.movedAside);
        EXPECT_EQ(UnstampedFile(path), c.newLog);
        EXPECT_EQ(Mode(path), 0600u);
    }
}

// One run that writes eleven mebibytes: the first ten and a little are moved aside,
// the run goes on in a new log, and no entry is lost, doubled or split.
TEST(LogFile, ARunPastTenMebibytesGoesOnInANewLog) {
    LogProbe probe;
    ASSERT_EQ(probe.Run({"fill"}), 0);
    const QString path = probe.Folder() + "/wifiLogFile.log";
    const QByteArray earlier = ReadBytes(path + ".1");
    const QByteArray current = ReadBytes(path);
    constexpr qint64 kFillEntry = kStampLength + 8 + 11 + 1000 + 1;
    EXPECT_GT(earlier.size(), kRotateLimit);
    EXPECT_LE(earlier.size(), kRotateLimit + kFillEntry);
    EXPECT_GT(current.size(), 0);
    EXPECT_LT(current.size(), kRotateLimit);

    const QStringList lines = UnstampedFile(path + ".1").split('\n', Qt::SkipEmptyParts) +
                              UnstampedFile(path).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 11000);
    EXPECT_EQ(lines[0] + "\n", "T  " + kBanner);
    for (int n = 0; n < 11000; ++n)
        ASSERT_EQ(lines[n + 1],
                  QStringLiteral("T  [INFO]: fill %1 ").arg(n, 5, 10, QChar('0')) + QString(1000, 'f'));
    EXPECT_TRUE(UnstampedFile(path).startsWith("T  [INFO]: fill "));
}

// Where the earlier generation cannot be replaced (a folder holds its name), the log
// does not grow past the limit: it begins again in place, at start and during a run,
// and the folder is left as it was.
TEST(LogFile, AnEarlierGenerationThatCannotBeReplacedStillBoundsTheLog) {
    const QString plain = "T  [INFO]: plain 42\n";
    {
        LogProbe probe;
        const QString path = probe.Folder() + "/wifiLogFile.log";
        ASSERT_TRUE(QDir(path + ".1").mkpath("kept"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(kRotateLimit, 'o') + '\n');
        }
        ASSERT_EQ(probe.Run({"info"}), 0);
        EXPECT_EQ(UnstampedFile(path), "T  " + kBanner + plain);
        EXPECT_TRUE(QFileInfo(path + ".1/kept").isDir());
    }
    {
        LogProbe probe;
        const QString path = probe.Folder() + "/wifiLogFile.log";
        ASSERT_TRUE(QDir(path + ".1").mkpath("kept"));
        ASSERT_EQ(probe.Run({"fill"}), 0);
        const QByteArray current = ReadBytes(path);
        EXPECT_GT(current.size(), 0);
        EXPECT_LT(current.size(), kRotateLimit);
        // What is left is the run's last entries, whole.
        const QString text = UnstampedFile(path);
        EXPECT_TRUE(text.startsWith("T  [INFO]: fill ")) << text.left(100).toStdString();
        EXPECT_TRUE(text.endsWith(" fill 10999 " + QString(1000, 'f') + "\n"));
        EXPECT_TRUE(QFileInfo(path + ".1/kept").isDir());
    }
}

// Rotation moves only our own log: a log the user moved away is not followed into
// its new name, and a link planted under the name is neither moved nor written.
TEST(LogFile, RotationDuringTheRunMovesOnlyOurOwnLog) {
    {
        LogProbe probe;
        ASSERT_EQ(probe.Run({"move-log-away", "fill"}), 0);
        const QString folder = probe.Folder();
        EXPECT_FALSE(QFile::exists(folder + "/wifiLogFile.log.1"));
        const QByteArray moved = ReadBytes(folder + "/moved.log");
        EXPECT_GT(moved.size(), kRotateLimit);
        EXPECT_LE(moved.size(), kRotateLimit + 2048);
        EXPECT_TRUE(UnstampedFile(folder + "/moved.log").startsWith("T  " + kBanner));
        // The rest went to a new log under the name, made as at start.
        EXPECT_TRUE(UnstampedFile(folder + "/wifiLogFile.log").startsWith("T  [INFO]: fill "));
        EXPECT_TRUE(
            UnstampedFile(folder + "/wifiLogFile.log").endsWith(" fill 10999 " + QString(1000, 'f') + "\n"));
        EXPECT_EQ(Mode(folder + "/wifiLogFile.log"), 0600u);
    }
    {
        LogProbe probe;
        const QString folder = probe.Folder();
        {
            QFile target(folder + "/target");
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write("someone else's\n");
        }
        ASSERT_EQ(probe.Run({"plant-symlink", "fill"}), 0);
        EXPECT_EQ(ReadBytes(folder + "/target"), "someone else's\n");
        EXPECT_EQ(QFileInfo(folder + "/wifiLogFile.log").symLinkTarget(), folder + "/target");
        EXPECT_FALSE(QFile::exists(folder + "/wifiLogFile.log.1"));
    }
}

// An entry that comes again and again within a short time is written in full a few
// times, then once with the count of the further copies; short series stay whole.
TEST(LogFile, AFloodOfOneEntryIsLoggedOnceWithItsCount) {
    QString tenInFull;
    for (int n = 0; n < 10; ++n)
        tenInFull += "T  [ERROR]: StateChanged 70 -> 100\n";
    const QString counted = "T  [ERROR]: StateChanged 70 -> 100 (repeated 4,312 times)\n";
    QString sevenAlike;
    for (int n = 0; n < 7; ++n)
        sevenAlike += "T  [INFO]: Return=1, dwExitCode=1\n";
    QString alternating;
    for (int n = 0; n < 10; ++n)
        alternating += "T  [INFO]: tick\nT  [INFO]: tock\n";
    struct Case {
        QStringList actions;
        QString afterBanner;
    } cases[] = {
        // The count is written when another entry comes...
        {{"flood", "info"}, tenInFull + counted + "T  [INFO]: plain 42\n"},
        // ...and when the run ends during the flood.
        {{"flood"}, tenInFull + counted},
        // Two floods one after the other, each with its own count.
        {{"flood", "flood"}, tenInFull + "T  [ERROR]: StateChanged 70 -> 100 (repeated 8,634 times)\n"},
        {{"seven-alike", "info"}, sevenAlike + "T  [INFO]: plain 42\n"},
        {{"alternating"}, alternating},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actions.join(' ').toStdString());
        LogProbe probe;
        ASSERT_EQ(probe.Run(c.actions), 0);
        EXPECT_EQ(Unstamped(probe.Log()), "T  " + kBanner + c.afterBanner);
    }
}

// A message cut at its limit keeps its line end, so the next entry starts a line,
// and is never cut within a character: the name here is ASCII, or Japanese at three
// bytes a character.
TEST(LogFile, AnOverlongMessageIsCutAndKeepsItsLineEnd) {
    const QChar japanese(0x3042);
    const struct {
        const char* action;
        QString message; // what is left of the name in a message
        QString error;   // and in an error's text
    } cases[] = {
        {"long-line", QString(2047 - 12, 'z'), QString(1023 - 25, 'z')},
        {"long-japanese-line", QString((2047 - 12) / 3, japanese), QString((1023 - 25) / 3, japanese)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        LogProbe probe;
        ASSERT_EQ(probe.Run({c.action, "info"}), 0);
        EXPECT_TRUE(IsUtf8(probe.Bytes()));
        const QStringList lines = Unstamped(probe.Log()).split('\n');
        ASSERT_EQ(lines.size(), 6) << probe.Log().left(300).toStdString();
        EXPECT_EQ(lines[1], "T  [INFO]: Connecting " + c.message);
        EXPECT_EQ(lines[2], "T  [ERROR]: [0]:Success :Connecting " + c.error);
        EXPECT_EQ(lines[3], "T  [ERROR]: Connecting " + c.message);
        EXPECT_EQ(lines[4], "T  [INFO]: plain 42");
        EXPECT_EQ(lines[5], "");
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
