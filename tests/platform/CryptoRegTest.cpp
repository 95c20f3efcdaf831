#include "platform/cryptoreg/CryptoReg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kSubKey = "SOFTWARE\\Tolvane\\Crypto SSID List";

// Points the store at a fresh configuration folder for each test.
class CryptoRegTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        setenv("XDG_CONFIG_HOME", m_home.path().toUtf8().constData(), 1);
    }

    QString Folder() const { return m_home.filePath("Tolvane/Crypto SSID List"); }
    QString Database() const { return Folder() + "/values.sqlite"; }

    static bool Write(const std::string& name, const std::string& password, const char* key = "Pivot_Gate") {
        const CryptoRegSettings settings{key, CRYPTOREG_HKEY_CURRENT_USER, kSubKey, name.c_str()};
        const int32_t handle = cryptoOpenRegistry(&settings);
        const int32_t written = cryptoWriteRegistry(handle, password.c_str());
        EXPECT_NE(cryptoCloseRegistry(handle), 0);
        return written != 0;
    }

    // The value, or "<none>"; also checks that a failed read leaves the buffer alone.
    static std::string Read(const std::string& name, const char* key = "Pivot_Gate") {
        const CryptoRegSettings settings{key, CRYPTOREG_HKEY_CURRENT_USER, kSubKey, name.c_str()};
        const int32_t handle = cryptoOpenRegistry(&settings);
        char buffer[CRYPTOREG_READ_BUFFER_SIZE];
        std::memset(buffer, ' ', sizeof buffer - 1);
        buffer[sizeof buffer - 1] = '\0';
        const int32_t found = cryptoReadRegistry(handle, buffer);
        cryptoCloseRegistry(handle);
        if (!found) {
            EXPECT_EQ(std::string(buffer), std::string(128, ' '));
            return "<none>";
        }
        return buffer;
    }

    void Sql(const char* statement) {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(Database().toUtf8().constData(), &database), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(database, statement, nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(database);
    }

    int RunProbe(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess probe;
        probe.start(CRYPTOREG_PROBE, arguments);
        return Finish(probe, output);
    }

    // Runs the probe as a user file permissions apply to: as itself, or, where the
    // test runs as root (who reads and writes anything), as "nobody" with the
    // configuration folder handed over to that user.
    int RunProbeUnprivileged(const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess probe;
        if (geteuid() == 0) {
            for (const QString& path : {m_home.path(), m_home.filePath("Tolvane"), Folder(), Database()})
                EXPECT_EQ(chown(path.toUtf8().constData(), kNobody, kNobody), 0) << path.toStdString();
            probe.start("setpriv",
                        QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", CRYPTOREG_PROBE} +
                            arguments);
        } else {
            probe.start(CRYPTOREG_PROBE, arguments);
        }
        return Finish(probe, output);
    }

    static int Finish(QProcess& probe, QByteArray* output) {
        EXPECT_TRUE(probe.waitForFinished(60000));
        if (output)
            *output = probe.readAllStandardOutput();
        return probe.exitCode();
    }

    QTemporaryDir m_home;
};

TEST_F(CryptoRegTest, StoresOneValuePerExactName) {
    EXPECT_EQ(Read("Home"), "<none>"); // nothing stored yet, and no file made by reading
    EXPECT_FALSE(QFileInfo::exists(Database()));

    const std::string p128(128, 'x');
    const std::string p129(129, 'y');
    struct Case {
        std::string name, password;
    } writes[] = {
        {"Home", "first"},  {"Home", "second"}, // replaces
        {"home", "lower"},                      // letter case makes another name
        {"", "empty name"}, {"Open", ""},       {"Cafe \xe2\x98\x95 \"q\" 100%", "p \\ \" $(x) `y`\nz"},
        {"Max", p128},      {"TooLong", p129},
    };
    for (const Case& w : writes)
        EXPECT_TRUE(Write(w.name, w.password)) << w.name;

    struct Expected {
        std::string name, value;
    } reads[] = {
        {"Home", "second"}, {"home", "lower"},     {"HOME", "<none>"},
        {"", "empty name"}, {"Open", ""},          {"Cafe \xe2\x98\x95 \"q\" 100%", "p \\ \" $(x) `y`\nz"},
        {"Max", p128},      {"TooLong", "<none>"}, // kept whole, but it would not fit the buffer
    };
    for (const Expected& r : reads)
        EXPECT_EQ(Read(r.name), r.value) << r.name;

    // A later process reads the same values.
    QByteArray output;
    EXPECT_EQ(RunProbe({"read", "Home"}, &output), 0);
    EXPECT_EQ(output, "second");
    EXPECT_EQ(RunProbe({"read", "Nowhere"}), 1);
}

TEST_F(CryptoRegTest, KeepsFilesPrivateAndEnciphered) {
    ASSERT_TRUE(Write("Net", "CorrectHorseBatteryStaple"));
    const auto mode = [](const QString& path) {
        struct stat info {};
        stat(path.toUtf8().constData(), &info);
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(m_home.filePath("Tolvane")), 0700u);
    EXPECT_EQ(mode(Folder()), 0700u);
    EXPECT_EQ(mode(Database()), 0600u);
    QFile file(Database());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("CorrectHorse"));
}

TEST_F(CryptoRegTest, ValuesThatDoNotDecipherReadAsNone) {
    ASSERT_TRUE(Write("A", "alpha"));
    ASSERT_TRUE(Write("B", "bravo"));
    EXPECT_EQ(Read("A", "Another_Key"), "<none>");
    // A value copied under another name does not decipher there.
    Sql("INSERT INTO value(name, nonce, cipher) SELECT CAST('C' AS BLOB), nonce, cipher FROM value "
        "WHERE name = CAST('A' AS BLOB)");
    EXPECT_EQ(Read("C"), "<none>");
    // One flipped bit in a stored value.
    Sql("UPDATE value SET cipher = CASE WHEN substr(cipher, 1, 1) = X'00' THEN X'01' ELSE X'00' END "
        "|| substr(cipher, 2) WHERE name = CAST('B' AS BLOB)");
    EXPECT_EQ(Read("B"), "<none>");
    EXPECT_EQ(Read("A"), "alpha");
}

TEST_F(CryptoRegTest, CorruptDatabaseIsLeftUntouched) {
    const QByteArray garbage = QByteArray("this is not a database\n").repeated(200);
    ASSERT_TRUE(QDir().mkpath(Folder()));
    {
        QFile file(Database());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    EXPECT_EQ(Read("Home"), "<none>");
    EXPECT_FALSE(Write("Home", "secret"));
    QFile file(Database());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{"values.sqlite"});
}

// A store the user may only read (its file and folder write-protected) still
// recalls; a store the user may not read at all recalls nothing. Neither is ever
// written, replaced or left with a journal beside it.
TEST_F(CryptoRegTest, ReadOnlyOrUnreadableDatabaseIsNeverWritten) {
    struct Case {
        const char* what;
        mode_t fileMode;
        mode_t folderMode;
        int readExit;
    } cases[] = {
        {"read-only file and folder", 0400, 0500, 0},
        {"read-only file", 0400, 0700, 0},
        {"unreadable file", 0000, 0700, 1},
    };
    ASSERT_TRUE(Write("Home", "kept"));
    QFile file(Database());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(Database().toUtf8().constData(), c.fileMode), 0);
        ASSERT_EQ(chmod(Folder().toUtf8().constData(), c.folderMode), 0);
        QByteArray value;
        EXPECT_EQ(RunProbeUnprivileged({"read", "Home"}, &value), c.readExit);
        EXPECT_EQ(value, c.readExit == 0 ? QByteArray("kept") : QByteArray());
        EXPECT_EQ(RunProbeUnprivileged({"write-loop", "new", "1"}), 2); // the write failed
        ASSERT_EQ(chmod(Folder().toUtf8().constData(), 0700), 0);
        ASSERT_EQ(chmod(Database().toUtf8().constData(), 0600), 0);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        file.close();
        EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList{"values.sqlite"});
    }
    EXPECT_EQ(Read("Home"), "kept");
    EXPECT_EQ(Read("new0"), "<none>");
}

TEST_F(CryptoRegTest, OpenRefusesOtherRootsAndUnsafePaths) {
    struct Case {
        const char* key;
        uint32_t root;
        const char* path;
        const char* name;
    } cases[] = {
        {"k", 0x80000002u, kSubKey, "n"}, // HKEY_LOCAL_MACHINE
        {"k", CRYPTOREG_HKEY_CURRENT_USER, "Tolvane\\Crypto SSID List", "n"},
        {"k", CRYPTOREG_HKEY_CURRENT_USER, "SOFTWARE\\..\\..\\etc", "n"},
        {"k", CRYPTOREG_HKEY_CURRENT_USER, "SOFTWARE\\a/b", "n"},
        {"k", CRYPTOREG_HKEY_CURRENT_USER, "SOFTWARE\\a\\\\b", "n"},
        {nullptr, CRYPTOREG_HKEY_CURRENT_USER, kSubKey, "n"},
        {"k", CRYPTOREG_HKEY_CURRENT_USER, nullptr, "n"},
        {"k", CRYPTOREG_HKEY_CURRENT_USER, kSubKey, nullptr},
    };
    for (const Case& c : cases) {
        const CryptoRegSettings settings{c.key, c.root, c.path, c.name};
        EXPECT_EQ(cryptoOpenRegistry(&settings), 0) << (c.path ? c.path : "null path");
    }
    EXPECT_EQ(cryptoOpenRegistry(nullptr), 0);
    char buffer[CRYPTOREG_READ_BUFFER_SIZE] = {};
    EXPECT_EQ(cryptoReadRegistry(0, buffer), 0);
    EXPECT_EQ(cryptoWriteRegistry(0, "x"), 0);
    EXPECT_EQ(cryptoCloseRegistry(12345), 0);
    // The settings record is copied at open: changing it afterwards changes nothing.
    std::string name = "Copied";
    CryptoRegSettings settings{"Pivot_Gate", CRYPTOREG_HKEY_CURRENT_USER, kSubKey, name.c_str()};
    const int32_t handle = cryptoOpenRegistry(&settings);
    name = "Changed";
    settings.valueName = "Changed";
    EXPECT_NE(cryptoWriteRegistry(handle, "v"), 0);
    EXPECT_NE(cryptoCloseRegistry(handle), 0);
    EXPECT_EQ(cryptoCloseRegistry(handle), 0);
    EXPECT_EQ(Read("Copied"), "v");
    EXPECT_FALSE(QDir(m_home.path()).exists("etc"));
}

TEST_F(CryptoRegTest, KillDuringWriteLoopLosesNothingCommitted) {
    ASSERT_TRUE(Write("Before", "kept"));
    QProcess writer;
    writer.start(CRYPTOREG_PROBE, {"write-loop", "k", "0"});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray printed;
    while (printed.count('\n') < 40 && writer.waitForReadyRead(20000))
        printed += writer.readAllStandardOutput();
    writer.kill(); // SIGKILL, most likely in the middle of a write
    writer.waitForFinished();
    printed += writer.readAllStandardOutput();
    const QList<QByteArray> done = printed.trimmed().split('\n');
    ASSERT_GE(done.size(), 40);
    for (const QByteArray& index : done)
        EXPECT_EQ(Read("k" + index.toStdString()), "pw-k" + index.toStdString());
    EXPECT_EQ(Read("Before"), "kept");
    // The store still takes writes after the crash.
    EXPECT_TRUE(Write("After", "fine"));
    EXPECT_EQ(Read("After"), "fine");
}

TEST_F(CryptoRegTest, TwoConcurrentWritersLoseNothing) {
    constexpr int kEach = 60;
    QProcess first;
    QProcess second;
    first.start(CRYPTOREG_PROBE, {"write-loop", "a", QString::number(kEach)});
    second.start(CRYPTOREG_PROBE, {"write-loop", "b", QString::number(kEach)});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(Read("a" + std::to_string(i)), "pw-a" + std::to_string(i));
        EXPECT_EQ(Read("b" + std::to_string(i)), "pw-b" + std::to_string(i));
    }
}

} // namespace
