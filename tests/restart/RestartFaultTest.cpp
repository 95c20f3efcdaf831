// The restart in a process of its own, as the program runs it, meeting faults: every
// command failing, and the process killed part-way.
#include "store/PasswordStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdlib>

namespace {

// The store's one entry per run saying where its key comes from: the keyring where
// the test's session has one, the key string alone where not.
bool IsStoreKeySourceEntry(const QString& entry) {
    return entry.startsWith("[INFO]: No desktop keyring (Secret Service) is in use") ||
           entry.startsWith(
               "[INFO]: Saved passwords are enciphered with a secret kept in the desktop keyring");
}

const QString kEntry =
    QStringLiteral(R"(\d{4}-\d{2}-\d{2}\.\d{2}:\d{2}:\d{2}  \[(INFO|ERROR|ALWAYS)\]: [^\n]*\n)");

// The probe copied into a program folder of its own with the library it loads and
// the three stand-in commands beside it, a configuration home for the store, and no
// NetworkManager anywhere: the system bus address leads nowhere.
class RestartFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"bin", "home", "path"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RESTART_PROBE), Bin("restart_probe")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CRYPTOREG_LIBRARY), Bin("libCryptoReg.so")));
        for (const char* standIn : {"cmd", "netsh", "powershell"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(STANDIN_FOLDER "/") + standIn, Bin(standIn)));
        setenv("XDG_CONFIG_HOME", m_root.filePath("home").toUtf8().constData(), 1);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", m_root.filePath("path"));
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_root.filePath("no-bus"));
        m_probe.setProcessEnvironment(environment);
        m_probe.setProgram(Bin("restart_probe"));
    }

    QString Bin(const char* name) const { return m_root.filePath("bin/") + name; }

    QString Log() const {
        QFile file(Bin("wifiLogFile.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The log's entries with their timestamps cut off; fails unless every line is a whole entry.
    QStringList Entries() const {
        const QString log = Log();
        static const QRegularExpression entry("^(" + kEntry + ")*$");
        EXPECT_TRUE(entry.match(log).hasMatch()) << log.toStdString();
        QStringList entries = log.split('\n', Qt::SkipEmptyParts);
        for (QString& line : entries)
            line = line.mid(21);
        return entries;
    }

    QTemporaryDir m_root;
    QProcess m_probe;
};

TEST_F(RestartFaultTest, EveryCommandFailingStillRunsTheWholeSequence) {
    m_probe.setArguments({"Home Net", "never-logged-key", "--fake-clock"});
    m_probe.start();
    ASSERT_TRUE(m_probe.waitForFinished(60000));
    EXPECT_EQ(m_probe.exitCode(), 0);
    const QString output = QString::fromUtf8(m_probe.readAllStandardOutput());

    QString expected = "confirm Home Net\nrange 0..7\nbutton off\nfield off\n";
    for (int step = 1; step <= 7; ++step)
        expected += QStringLiteral("pause %1\npos %2\n").arg(step == 7 ? 5000 : 1000).arg(step);
    // Connected, but with the old key: never plain success.
    expected += "check Home Net\nfield on\nbutton on\n"
                "warning Wi-Fi の再起動を試みました\n\n「Home "
                "Net」に接続しましたが、新しいパスワードは保存されていません。"
                " | Wi-Fi再起動\npos 0\n";
    EXPECT_EQ(output, expected);

    // Each stand-in ran and failed: seven entries of a started command that exited 1,
    // each followed by the line it printed about why.
    QStringList entries = Entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.takeFirst().startsWith("[ALWAYS]: <====="));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(IsStoreKeySourceEntry(entries.takeFirst()));
    ASSERT_EQ(entries.size(), 16) << entries.join('\n').toStdString();
    for (int step = 0; step < 7; ++step) {
        EXPECT_EQ(entries[2 * step], "[INFO]: Return=1, dwExitCode=1");
        EXPECT_TRUE(entries[2 * step + 1].startsWith("[INFO]: Output: "))
            << entries[2 * step + 1].toStdString();
    }
    EXPECT_TRUE(entries[7].contains("NetworkManager is not running")) << entries[7].toStdString();
    EXPECT_EQ(entries.mid(14), QStringList({"[INFO]: After the restart: wlan0 is connected to SSID[Home Net]",
                                            "[INFO]: Internet connectivity: full"}));
    EXPECT_FALSE(Log().contains("never-logged-key"));
    // The password was still saved.
    CPasswordStore store;
    std::string recalled;
    EXPECT_TRUE(store.RecallPassword("Home Net", recalled));
    EXPECT_EQ(recalled, "never-logged-key");
}

// The store library is loaded when first used: a program folder without it still
// starts and restarts; only the password is not remembered, and the log says why once.
TEST_F(RestartFaultTest, WithoutTheStoreLibraryTheRestartStillRuns) {
    ASSERT_TRUE(QFile::remove(Bin("libCryptoReg.so")));
    m_probe.setArguments({"Home Net", "never-logged-key", "--fake-clock"});
    m_probe.start();
    ASSERT_TRUE(m_probe.waitForFinished(60000));
    EXPECT_EQ(m_probe.exitCode(), 0);
    const QString output = QString::fromUtf8(m_probe.readAllStandardOutput());
    EXPECT_TRUE(output.startsWith("confirm Home Net\n")) << output.toStdString();
    EXPECT_TRUE(output.contains("pause 5000\npos 7\ncheck Home Net\n")) << output.toStdString();

    const QStringList entries = Entries();
    const QStringList missing = entries.filter(
        QRegularExpression("^\\[ERROR\\]: The password store library cannot be used: .*libCryptoReg"));
    EXPECT_EQ(missing.size(), 1) << entries.join('\n').toStdString();
    EXPECT_TRUE(entries.filter(QRegularExpression("^\\[INFO\\]: Return=1, dwExitCode=1$")).size() == 7)
        << entries.join('\n').toStdString();
    EXPECT_FALSE(Log().contains("never-logged-key"));
}

TEST_F(RestartFaultTest, KillPartWayKeepsEveryLogEntryAndTheStore) {
    {
        CPasswordStore store;
        store.SavePassword("Earlier", "earlier-key");
    }
    m_probe.setArguments({"Home Net", "home-key"}); // real pauses of a second each
    m_probe.start();
    ASSERT_TRUE(m_probe.waitForStarted());
    QByteArray output;
    while (!output.contains("pos 2\n") && m_probe.waitForReadyRead(30000))
        output += m_probe.readAllStandardOutput();
    ASSERT_TRUE(output.contains("pos 2\n")) << output.toStdString();
    m_probe.kill(); // SIGKILL, in the third command or the pause after it
    ASSERT_TRUE(m_probe.waitForFinished(10000));
    output += m_probe.readAllStandardOutput();
    EXPECT_FALSE(output.contains("message"));

    // Every entry written before the kill is whole on disk: the banner, then one per
    // command started, at least as many as the positions the window saw.
    QStringList entries = Entries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(entries.takeFirst().startsWith("[ALWAYS]: <====="));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(IsStoreKeySourceEntry(entries.takeFirst()));
    // Each command's result may be followed by the line it printed.
    const QStringList outputs = entries.filter(QRegularExpression("^\\[INFO\\]: Output: "));
    for (const QString& line : outputs)
        entries.removeOne(line);
    const int positions = static_cast<int>(output.count("pos "));
    EXPECT_GE(entries.size(), positions);
    EXPECT_LE(entries.size(), positions + 1);
    EXPECT_LE(outputs.size(), entries.size());
    for (const QString& entry : entries)
        EXPECT_EQ(entry, "[INFO]: Return=1, dwExitCode=1");

    // The store holds both passwords and is a sound database.
    CPasswordStore store;
    std::string recalled;
    EXPECT_TRUE(store.RecallPassword("Home Net", recalled));
    EXPECT_EQ(recalled, "home-key");
    EXPECT_TRUE(store.RecallPassword("Earlier", recalled));
    EXPECT_EQ(recalled, "earlier-key");
    sqlite3* database = nullptr;
    const QString path = m_root.filePath("home/Tolvane/Crypto SSID List/values.sqlite");
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(database);
}

} // namespace
