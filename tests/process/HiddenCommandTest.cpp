#include "tests/support/ProcessAlive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <csignal>
#include <optional>

namespace {

// A copy of the probe in a folder of its own (its "program folder", where its log
// goes), a PATH folder and a separate current directory, each able to hold scripts.
class HiddenCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"bin", "path", "cwd", "out"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(HIDDEN_COMMAND_PROBE), Folder("bin") + "/probe"));
    }

    QString Folder(const char* name) const { return m_root.filePath(name); }

    void Script(const char* folder, const QString& name, const QString& body) {
        QFile file(Folder(folder) + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the probe on a command line; returns its exit code (the creation result).
    // With input, the probe hands it to the command's standard input.
    int Run(const QString& line, bool eventLoop = false, QByteArray* output = nullptr,
            const std::optional<QByteArray>& input = std::nullopt, std::optional<int> limit = std::nullopt) {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", Folder("path") + ":/usr/bin:/bin");
        environment.insert("OUT", Folder("out"));
        probe.setProcessEnvironment(environment);
        probe.setWorkingDirectory(Folder("cwd"));
        QStringList arguments;
        if (eventLoop)
            arguments << "--event-loop";
        if (input)
            arguments << "--input";
        if (limit)
            arguments << "--limit" << QString::number(*limit);
        probe.start(Folder("bin") + "/probe", arguments << line);
        if (input)
            probe.write(*input);
        probe.closeWriteChannel();
        EXPECT_TRUE(probe.waitForFinished(60000));
        if (output)
            *output = probe.readAllStandardOutput();
        return probe.exitCode();
    }

    // The log with each entry's timestamp checked and cut off.
    QString Log() const {
        QFile file(Folder("bin") + "/wifiLogFile.log");
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QString text = QString::fromUtf8(file.readAll());
        return text.replace(QRegularExpression(R"(\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  )"), "T  ");
    }

    QByteArray Out(const char* name) const {
        QFile file(Folder("out") + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_root;
};

TEST_F(HiddenCommandTest, LogsCreationResultAndExitCode) {
    Script("path", "exit0", "exit 0");
    Script("path", "exit3", "exit 3");
    Script("path", "killed", "kill -TERM $$");
    {
        // Runnable by its mode, but not a program the kernel can start.
        QFile garbage(Folder("path") + "/garbage");
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write("exit 5\n");
        garbage.close();
        garbage.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    struct Case {
        QString line;
        int created;
        QString entry;
    } cases[] = {
        {"exit0", 1, "T  [INFO]: Return=1, dwExitCode=0\n"},
        {"exit3 with arguments", 1, "T  [INFO]: Return=1, dwExitCode=3\n"},
        {"killed", 1, "T  [INFO]: Return=1, dwExitCode=143\n"},
        {"no-such-program-here", 0, "T  [INFO]: Return=0, dwExitCode=-1\n"},
        {"garbage", 0, "T  [INFO]: Return=0, dwExitCode=-1\n"},
        {"", 0, "T  [INFO]: Return=0, dwExitCode=-1\n"},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(Run(c.line), c.created);
        expected += c.entry;
        EXPECT_EQ(Log(), expected);
    }
    // The same through the event-loop wait the window uses.
    EXPECT_EQ(Run("exit3", true), 1);
    EXPECT_EQ(Run("killed", true), 1);
    EXPECT_EQ(Log(), expected + "T  [INFO]: Return=1, dwExitCode=3\nT  [INFO]: Return=1, dwExitCode=143\n");
}

TEST_F(HiddenCommandTest, ChildGetsTheSplitArgumentsAndIsHidden) {
    Script(
        "path", "record",
        R"(printf '%s\0' "$@" > "$OUT/argv"; streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo "$streams" > "$OUT/streams"
echo not-on-our-terminal; echo nor-this >&2
for fd in /proc/$$/fd/*; do readlink "$fd"; done > "$OUT/fds")");
    QByteArray output;
    EXPECT_EQ(Run(R"(record "a b" c\"d "" %PATH% ;$(id))", false, &output), 1);
    EXPECT_EQ(Out("argv"), QByteArray("a b\0c\"d\0\0%PATH%\0;$(id)\0", 23));
    // Output and errors go to the runner's pipe, never to a terminal.
    EXPECT_TRUE(QRegularExpression(R"(^/dev/null\npipe:\[(\d+)\]\npipe:\[\1\]\n$)")
                    .match(QString::fromUtf8(Out("streams")))
                    .hasMatch())
        << Out("streams").toStdString();
    EXPECT_TRUE(output.isEmpty());
    // Our open log file is not handed down.
    EXPECT_FALSE(Out("fds").contains("wifiLogFile.log")) << Out("fds").toStdString();
    // The command line never reaches the log; its last line of output does.
    EXPECT_FALSE(Log().contains("record"));
    EXPECT_TRUE(Log().endsWith("T  [INFO]: Output: nor-this\n")) << Log().toStdString();
}

// A command asks for its input by writing one byte to its standard input.
constexpr const char* kAsk = "printf R >&0";

TEST_F(HiddenCommandTest, HandsTheInputThroughItsOwnSocketOnceAsked) {
    Script("path", "readinput", QString(kAsk) + R"(; cat > "$OUT/input"; printf '%s\0' "$@" > "$OUT/argv"
streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo "$streams" > "$OUT/streams"
echo read it all)");
    // More than a socket buffer holds, and every byte value.
    QByteArray large(256 * 1024, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 251);
    const QByteArray hostile("pass word \" \\ % ; $(id) `id` \xe3\x83\x91\n\n");
    struct Case {
        QByteArray input;
        bool eventLoop;
    } cases[] = {
        {hostile, false},
        {QByteArray(), false}, // an empty key is a key too: the child reads the end at once
        {large, false},
        {large, true},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.size());
        QByteArray output;
        EXPECT_EQ(Run("readinput one", c.eventLoop, &output, c.input), 1);
        EXPECT_EQ(Out("input"), c.input);
        EXPECT_EQ(Out("argv"), QByteArray("one\0", 4));
        EXPECT_TRUE(QRegularExpression(R"(^socket:\[\d+\]\npipe:\[(\d+)\]\npipe:\[\1\]\n$)")
                        .match(QString::fromUtf8(Out("streams")))
                        .hasMatch())
            << Out("streams").toStdString();
        EXPECT_TRUE(output.isEmpty());
        expected += "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: read it all\n";
        EXPECT_EQ(Log(), expected);
    }
    EXPECT_FALSE(Log().contains("pass word"));
}

// Until the command asks (netsh does once it is undumpable), its input is nowhere to
// be read: not queued on its standard input, and not to be had by another process of
// the user opening that input through /proc, as one could a pipe's.
TEST_F(HiddenCommandTest, TheInputIsThereOnlyOnceTheCommandAsks) {
    struct Case {
        const char* what;
        QString beforeAsking; // writes what it got to $OUT/before
    } cases[] = {
        {"queued before asking", R"(bash -c 'if read -r -t 0; then echo queued; fi' > "$OUT/before")"},
        {"another process opens the input", R"(timeout 2 cat /proc/$$/fd/0 > "$OUT/before" 2>/dev/null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script("path", "asklate", c.beforeAsking + "\n" + kAsk + R"(; cat > "$OUT/input")");
        EXPECT_EQ(Run("asklate", false, nullptr, QByteArray("the-key-1234\n")), 1);
        EXPECT_EQ(Out("before"), "");
        EXPECT_EQ(Out("input"), "the-key-1234\n");
    }
}

// The child may end without asking for or reading its input: we neither wait on it
// nor die of a broken socket, and the log says the input was not taken beside its
// exit code as for any command.
TEST_F(HiddenCommandTest, AChildThatNeverReadsTheInputHoldsNothingUp) {
    Script("path", "ignoreinput", "exit 4");
    Script("path", "askonly", QString(kAsk) + "; exit 5");
    const QByteArray large(512 * 1024, 'k');
    EXPECT_EQ(Run("ignoreinput", false, nullptr, large), 1);
    EXPECT_EQ(Run("ignoreinput", true, nullptr, large), 1);
    EXPECT_EQ(Run("askonly", false, nullptr, large), 1);
    EXPECT_EQ(Run("no-such-program-here", false, nullptr, large), 0);
    const QString notTaken =
        "T  [ERROR]: The command did not ask for its standard input, or did not take all of it\n";
    EXPECT_EQ(Log(), notTaken + "T  [INFO]: Return=1, dwExitCode=4\n" + notTaken +
                         "T  [INFO]: Return=1, dwExitCode=4\n" + notTaken +
                         "T  [INFO]: Return=1, dwExitCode=5\n" + "T  [INFO]: Return=0, dwExitCode=-1\n");
}

TEST_F(HiddenCommandTest, SearchesProgramFolderThenPathButNeverCurrentDirectory) {
    Script("bin", "which", R"(echo bin > "$OUT/which")");
    Script("path", "which", R"(echo path > "$OUT/which")");
    Script("path", "onlypath", R"(echo path > "$OUT/onlypath")");
    Script("cwd", "onlycwd", R"(echo cwd > "$OUT/onlycwd")");

    EXPECT_EQ(Run("which"), 1);
    EXPECT_EQ(Out("which"), "bin\n");
    EXPECT_EQ(Run("onlypath"), 1);
    EXPECT_EQ(Out("onlypath"), "path\n");
    EXPECT_EQ(Run("onlycwd"), 0);
    EXPECT_EQ(Out("onlycwd"), "<missing>");
    // A name with a slash is a path, so a deliberate ./ still works.
    EXPECT_EQ(Run("./onlycwd"), 1);
    EXPECT_EQ(Out("onlycwd"), "cwd\n");
}

// A command that never ends, deaf to SIGTERM, with a child of its own just as deaf:
// stopped with its child at the time limit, the Error entry before the usual one,
// which shows the signal that ended it.
TEST_F(HiddenCommandTest, ACommandThatNeverEndsIsStoppedWithAllItStarted) {
    Script("path", "hang", R"(trap '' TERM
sleep 100000 & echo $! > "$OUT/pids"
echo $$ >> "$OUT/pids"
while :; do wait; done)");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run("hang"), 1); // waits up to 60 s
    const qint64 elapsed = clock.elapsed();
    // Not stopped before its time, and the grace after SIGTERM was given.
    EXPECT_GE(elapsed, 32000);
    EXPECT_EQ(Log(), "T  [ERROR]: The command did not end within 30 seconds and was stopped\n"
                     "T  [INFO]: Return=1, dwExitCode=137\n");
    const QList<QByteArray> pids = Out("pids").split('\n');
    ASSERT_EQ(pids.size(), 3) << Out("pids").toStdString();
    for (const QByteArray& pid : pids.mid(0, 2))
        EXPECT_TRUE(ProcessEnds(pid.toLongLong())) << pid.toStdString();
}

// What a command prints is kept for the log as one last line: the one a network
// command prints about why it failed. Bounded, escaped, and never the key it was given.
TEST_F(HiddenCommandTest, LogsTheLastLineOfOutputBoundedEscapedAndWithoutTheKey) {
    Script("path", "say", R"(printf '%b' "$1")");
    Script("path", "echokey",
           QString(kAsk) + R"(; key=$(cat); echo "first line"; echo "the key $key was refused" >&2; exit 5)");
    Script("path", "flood", R"(head -c 1048576 /dev/zero | tr '\0' x; echo; echo after the flood)");
    const QByteArray key("s3cret key\\");
    const QString longLine = QString(400, 'y');
    struct Case {
        const char* label;
        QString line;
        std::optional<QByteArray> input;
        QString entries;
    } cases[] = {
        {"two lines: the last", "say \"one\\ntwo\\n\"", std::nullopt,
         "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: two\n"},
        {"no output: no entry", "say \"\"", std::nullopt, "T  [INFO]: Return=1, dwExitCode=0\n"},
        {"blank lines after it", "say \"text\\n\\n\\n\"", std::nullopt,
         "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: text\n"},
        {"no line feed at the end", "say \"one\\nlast\"", std::nullopt,
         "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: last\n"},
        {"Windows line end", "say \"line\\r\\n\"", std::nullopt,
         "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: line\n"},
        {"control characters and backslash", "say \"a\\033[31mb\\tc\\\\d\\n\"", std::nullopt,
         "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: a\\x1B[31mb\\x09c\\\\d\n"},
        {"cut", "say " + longLine, std::nullopt,
         "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: " + QString(300, 'y') + "...\n"},
        {"the key masked", "echokey", key,
         "T  [INFO]: Return=1, dwExitCode=5\nT  [INFO]: Output: the key " + QString(12, '*') +
             " was refused\n"},
        {"a flood does not block", "flood", std::nullopt,
         "T  [INFO]: Return=1, dwExitCode=0\nT  [INFO]: Output: after the flood\n"},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Run(c.line, false, nullptr, c.input), 1);
        expected += c.entries;
        EXPECT_EQ(Log(), expected);
    }
    EXPECT_FALSE(Log().contains("s3cret"));
}

// A command given a time limit of its own is stopped at that limit, not the usual one.
TEST_F(HiddenCommandTest, AGivenTimeLimitReplacesTheUsualOne) {
    Script("path", "slow", R"(trap 'echo stopped politely; exit 9' TERM; echo waiting; sleep 100 & wait)");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run("slow", false, nullptr, std::nullopt, 2), 1);
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(Log(), "T  [ERROR]: The command did not end within 2 seconds and was stopped\n"
                     "T  [INFO]: Return=1, dwExitCode=9\nT  [INFO]: Output: stopped politely\n");
}

} // namespace
