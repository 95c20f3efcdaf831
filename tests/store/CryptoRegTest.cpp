#include "store/CryptoReg.h"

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
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kSubKey = "SOFTWARE\\Tolvane\\Crypto SSID List";

// The library's log entries, as the program's log would get them.
std::vector<std::string> g_errors;
std::vector<std::string> g_infos;

void CollectLogEntry(int32_t level, int32_t, const char* text) {
    (level == CRYPTOREG_LOG_ERROR ? g_errors : g_infos).emplace_back(text);
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t Mode(const QString& path) {
    struct stat info {};
    lstat(path.toUtf8().constData(), &info);
    return info.st_mode & 07777;
}

// Points the store at a fresh configuration folder for each test.
class CryptoRegTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        setenv("XDG_CONFIG_HOME", m_home.path().toUtf8().constData(), 1);
        // No desktop keyring here: these cases are about the store itself, and the
        // keyring's part is tested against a private one (CryptoRegKeyringTest).
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("XDG_RUNTIME_DIR");
        g_errors.clear();
        g_infos.clear();
        cryptoSetLogSink(&CollectLogEntry);
    }
    void TearDown() override { cryptoSetLogSink(nullptr); }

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
        {"Max", p128},
    };
    for (const Case& w : writes)
        EXPECT_TRUE(Write(w.name, w.password)) << w.name;
    // Longer than a read could hand back whole: refused, the earlier value kept.
    EXPECT_TRUE(Write("TooLong", "short"));
    EXPECT_FALSE(Write("TooLong", p129));

    struct Expected {
        std::string name, value;
    } reads[] = {
        {"Home", "second"}, {"home", "lower"},    {"HOME", "<none>"},
        {"", "empty name"}, {"Open", ""},         {"Cafe \xe2\x98\x95 \"q\" 100%", "p \\ \" $(x) `y`\nz"},
        {"Max", p128},      {"TooLong", "short"},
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
    EXPECT_EQ(Mode(m_home.filePath("Tolvane")), 0700u);
    EXPECT_EQ(Mode(Folder()), 0700u);
    EXPECT_EQ(Mode(Database()), 0600u);
    EXPECT_FALSE(Contents(Database()).contains("CorrectHorse"));
    EXPECT_TRUE(g_errors.empty());
}

// Folders and a file of the user's own that others may use are narrowed on the next
// read or write, and the store goes on working.
TEST_F(CryptoRegTest, NarrowsSharedRightsOfItsOwnFolderAndFile) {
    ASSERT_TRUE(Write("Net", "kept"));
    const QString tolvane = m_home.filePath("Tolvane");
    for (const bool viaWrite : {false, true}) {
        SCOPED_TRACE(viaWrite ? "write" : "read");
        ASSERT_EQ(chmod(tolvane.toUtf8().constData(), 0777), 0);
        ASSERT_EQ(chmod(Folder().toUtf8().constData(), 0755), 0);
        ASSERT_EQ(chmod(Database().toUtf8().constData(), 0666), 0);
        if (viaWrite)
            EXPECT_TRUE(Write("Net", "kept"));
        else
            EXPECT_EQ(Read("Net"), "kept");
        EXPECT_EQ(Mode(tolvane), 0700u);
        EXPECT_EQ(Mode(Folder()), 0700u);
        EXPECT_EQ(Mode(Database()), 0600u);
    }
    EXPECT_TRUE(g_errors.empty());
}

// What another user planted on the store's path is never read, written or followed:
// each call fails with an Error entry and the planted files stay as they were.
TEST_F(CryptoRegTest, RefusesFoldersAndFilesThatAreNotItsOwn) {
    // A store of the victim's elsewhere, which links must not lead to.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    setenv("XDG_CONFIG_HOME", elsewhere.path().toUtf8().constData(), 1);
    ASSERT_TRUE(Write("Home", "elsewhere"));
    setenv("XDG_CONFIG_HOME", m_home.path().toUtf8().constData(), 1);
    const QString elsewhereFolder = elsewhere.filePath("Tolvane/Crypto SSID List");
    const QString elsewhereDatabase = elsewhereFolder + "/values.sqlite";

    struct Case {
        const char* what;
        bool needsRoot;
        std::function<void()> plant;
        QString watched; // a file that must stay byte for byte as it was
        QString inError; // the refused path, named in the log entry
    };
    const QString tolvane = m_home.filePath("Tolvane");
    const auto plantForeignFolder = [&] {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        QFile planted(Database());
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("planted by another user");
        planted.close();
        for (const QString& path : {tolvane, Folder(), Database()}) {
            ASSERT_EQ(chmod(path.toUtf8().constData(), path == Database() ? 0666 : 0777), 0);
            ASSERT_EQ(chown(path.toUtf8().constData(), kNobody, kNobody), 0);
        }
    };
    const Case cases[] = {
        {"folder of another user, open to all", true, plantForeignFolder, Database(), tolvane},
        {"symbolic link for a folder", false,
         [&] {
             ASSERT_EQ(
                 symlink(elsewhere.filePath("Tolvane").toUtf8().constData(), tolvane.toUtf8().constData()),
                 0);
         },
         elsewhereDatabase, tolvane},
        {"symbolic link for the file", false,
         [&] {
             ASSERT_TRUE(QDir().mkpath(Folder()));
             ASSERT_EQ(symlink(elsewhereDatabase.toUtf8().constData(), Database().toUtf8().constData()), 0);
         },
         elsewhereDatabase, Database()},
        {"hard link for the file", false,
         [&] {
             ASSERT_TRUE(QDir().mkpath(Folder()));
             ASSERT_EQ(link(elsewhereDatabase.toUtf8().constData(), Database().toUtf8().constData()), 0)
                 << strerror(errno);
         },
         elsewhereDatabase, Database()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            ADD_FAILURE() << "planting another user's folder needs root; not checked";
            continue;
        }
        // A link is removed itself; removeRecursively would empty its target.
        ASSERT_TRUE(QFileInfo(tolvane).isSymLink() ? QFile::remove(tolvane)
                                                   : QDir(tolvane).removeRecursively());
        c.plant();
        const QByteArray before = Contents(c.watched);
        g_errors.clear();
        EXPECT_EQ(Read("Home"), "<none>");
        EXPECT_FALSE(Write("Home", "victim's password"));
        EXPECT_EQ(Contents(c.watched), before);
        ASSERT_EQ(g_errors.size(), 2u); // one for the read, one for the write
        EXPECT_NE(g_errors[0].find(c.inError.toStdString()), std::string::npos) << g_errors[0];
        EXPECT_FALSE(QFileInfo::exists(Folder() + "/values.sqlite-journal"));
    }
    EXPECT_FALSE(Contents(elsewhereDatabase).contains("victim"));
    ASSERT_TRUE(QDir(tolvane).removeRecursively()); // drops the hard link's second name
    setenv("XDG_CONFIG_HOME", elsewhere.path().toUtf8().constData(), 1);
    EXPECT_EQ(Read("Home"), "elsewhere");
}

// A new salt would make every earlier value unreadable for good: with values stored,
// a missing or damaged salt fails the write and leaves the file as it is.
TEST_F(CryptoRegTest, MissingOrDamagedSaltWithValuesFailsTheWrite) {
    const char* damages[] = {"DELETE FROM salt", "UPDATE salt SET salt = X'0011'"};
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        ASSERT_TRUE(QFile::remove(Database()) || !QFileInfo::exists(Database()));
        ASSERT_TRUE(Write("A", "alpha"));
        Sql(damage);
        const QByteArray before = Contents(Database());
        g_errors.clear();
        EXPECT_FALSE(Write("B", "bravo"));
        EXPECT_FALSE(Write("A", "again"));
        EXPECT_EQ(Contents(Database()), before);
        EXPECT_EQ(g_errors.size(), 2u);
    }
    // Without values, the database gets a new salt and takes the write.
    Sql("DELETE FROM sealed");
    EXPECT_TRUE(Write("C", "charlie"));
    EXPECT_EQ(Read("C"), "charlie");
}

TEST_F(CryptoRegTest, ValuesThatDoNotDecipherReadAsNone) {
    const std::string names[] = {"A", "B", "C"};
    for (const std::string& name : names)
        ASSERT_TRUE(Write(name, "value of " + name));
    EXPECT_EQ(Read("A", "Another_Key"), "<none>");
    // Two rows' values swapped: a value moved under another name does not decipher.
    Sql("CREATE TEMP TABLE ends AS SELECT min(name) AS first, max(name) AS last FROM sealed;"
        "CREATE TEMP TABLE before AS SELECT name, value FROM sealed;"
        "UPDATE sealed SET value = (SELECT b.value FROM before b, ends WHERE b.name = "
        "CASE WHEN sealed.name = ends.first THEN ends.last ELSE ends.first END) "
        "WHERE name IN (SELECT first FROM ends UNION SELECT last FROM ends)");
    int readable = 0;
    for (const std::string& name : names)
        readable += Read(name) == "value of " + name ? 1 : 0;
    EXPECT_EQ(readable, 1);
    // One flipped bit in the cipher text of every value.
    Sql("UPDATE sealed SET value = substr(value, 1, 40) || CASE WHEN substr(value, 41, 1) = X'00' "
        "THEN X'01' ELSE X'00' END || substr(value, 42)");
    for (const std::string& name : names)
        EXPECT_EQ(Read(name), "<none>") << name;
}

// A file that is not a sound database, whole or cut short, is never repaired or
// replaced: every save fails, and the log says why once in the run, however often
// the user recalls or saves.
TEST_F(CryptoRegTest, DamagedDatabaseIsLoggedOnceAndLeftUntouched) {
    struct Case {
        const char* what;
        std::function<void(QFile&)> damage; // applied to a sound store of 40 values
    } cases[] = {
        {"not a database",
         [](QFile& file) {
             file.resize(0);
             file.write(QByteArray("this is not a database\n").repeated(200));
         }},
        {"cut within its header", [](QFile& file) { file.resize(60); }},
        {"cut to half", [](QFile& file) { file.resize(file.size() / 2); }},
        {"a page overwritten",
         [](QFile& file) {
             file.seek(4096 + 8);
             file.write(QByteArray(600, '\xa5'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own per case: the log speaks once per file and run.
        const QString home = m_home.filePath(c.what);
        ASSERT_TRUE(QDir().mkpath(home));
        setenv("XDG_CONFIG_HOME", home.toUtf8().constData(), 1);
        const QString database = home + "/Tolvane/Crypto SSID List/values.sqlite";
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(Write("Network " + std::to_string(i), "password " + std::to_string(i)));
        {
            QFile file(database);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            c.damage(file);
        }
        const QByteArray damaged = Contents(database);
        g_errors.clear();
        for (int round = 0; round < 3; ++round) {
            Read("Network 39");
            EXPECT_FALSE(Write("Network 39", "new password"));
            EXPECT_FALSE(Write("Another", "another password"));
        }
        EXPECT_EQ(Contents(database), damaged);
        EXPECT_EQ(QDir(QFileInfo(database).path()).entryList(QDir::Files), QStringList{"values.sqlite"});
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_NE(
            g_errors[0].find("The password store's file \"" + database.toStdString() + "\" is damaged ("),
            std::string::npos)
            << g_errors[0];
        EXPECT_NE(g_errors[0].find("); it is kept as it is, and no password is saved in it\n"),
                  std::string::npos)
            << g_errors[0];
    }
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
    // Handed back, or the store would refuse the folders as another user's.
    if (geteuid() == 0) {
        for (const QString& path : {m_home.path(), m_home.filePath("Tolvane"), Folder(), Database()})
            ASSERT_EQ(chown(path.toUtf8().constData(), 0, 0), 0);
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

// Reads keep their connection between calls; they still see every later write, from
// this process or another, and a file replaced under them.
TEST_F(CryptoRegTest, ReadsSeeLaterWritesAndReplacedFiles) {
    ASSERT_TRUE(Write("A", "first"));
    EXPECT_EQ(Read("A"), "first");
    EXPECT_EQ(RunProbe({"write", "A", "from another process"}), 0);
    EXPECT_EQ(Read("A"), "from another process");
    ASSERT_TRUE(Write("A", "from this process"));
    EXPECT_EQ(Read("A"), "from this process");
    ASSERT_TRUE(QFile::remove(Database()));
    EXPECT_EQ(Read("A"), "<none>");
    ASSERT_TRUE(Write("A", "in a new file"));
    EXPECT_EQ(Read("A"), "in a new file");
    ASSERT_TRUE(QDir(m_home.filePath("Tolvane")).removeRecursively());
    EXPECT_EQ(Read("A"), "<none>");
    EXPECT_TRUE(g_errors.empty());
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
