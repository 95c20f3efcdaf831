#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs build/bin/cmd from a scratch current directory with PATH on a scratch folder.
class CmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(m_root.path()).mkpath("path");
        QDir(m_root.path()).mkpath("cwd");
        Script("path/echoargs", R"(printf '[%s]' "$@")");
        Script("path/status", R"(exit "$1")");
        Script("cwd/planted", "echo planted");
        Script("path/echoinput", R"(printf '[%s]' "$@"; cat)");
    }

    void Script(const QString& name, const QString& body) {
        QFile file(m_root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }

    int Cmd(const QStringList& arguments, QByteArray* output = nullptr,
            const QByteArray& input = QByteArray()) {
        QProcess cmd;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", m_root.filePath("path") + ":/usr/bin:/bin");
        cmd.setProcessEnvironment(environment);
        cmd.setWorkingDirectory(m_root.filePath("cwd"));
        cmd.start(CMD_PROGRAM, arguments);
        cmd.write(input);
        cmd.closeWriteChannel();
        EXPECT_TRUE(cmd.waitForFinished(20000));
        if (output)
            *output = cmd.readAllStandardOutput();
        return cmd.exitCode();
    }

    QTemporaryDir m_root;
};

TEST_F(CmdTest, RunsTheLineAndPassesItsStatus) {
    QByteArray output;
    EXPECT_EQ(Cmd({"/c", "echoargs", "a b", "%PATH%", "$(x)"}, &output), 0);
    EXPECT_EQ(output, "[a b][%PATH%][$(x)]");
    EXPECT_EQ(Cmd({"/C", R"(echoargs "a b" c\"d)"}, &output), 0); // one argument: a line to split
    EXPECT_EQ(output, "[a b][c\"d]");
    EXPECT_EQ(Cmd({"/c", "status", "3"}), 3);
    EXPECT_EQ(Cmd({"/c", "status 7"}), 7);
    EXPECT_EQ(Cmd({"/c", "planted"}, &output), 127); // the current directory is not searched
    EXPECT_FALSE(output.contains("planted\n"));
}

// "cmd /c netsh ... keyMaterial=*" must hand the key on to netsh.
TEST_F(CmdTest, PassesItsStandardInputOn) {
    constexpr char kInput[] = "key \" \\ %PATH% $(x)\n\xe3\x83\x91\n\0end";
    const QByteArray input(kInput, sizeof kInput - 1);
    for (const QStringList& arguments :
         {QStringList{"/c", "echoinput", "a b"}, QStringList{"/c", "echoinput \"a b\""}}) {
        QByteArray output;
        EXPECT_EQ(Cmd(arguments, &output, input), 0);
        EXPECT_EQ(output, "[a b]" + input);
    }
}

TEST_F(CmdTest, RefusesOtherSwitches) {
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"/k", "status", "0"}, QStringList{"status", "0"},
          QStringList{"/q", "/c", "status", "0"}}) {
        QByteArray output;
        EXPECT_EQ(Cmd(arguments, &output), 1) << arguments.join(' ').toStdString();
        EXPECT_TRUE(output.startsWith("Only")) << output.toStdString();
    }
}

} // namespace
