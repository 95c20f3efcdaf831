// The store's key in a real desktop keyring: GNOME Keyring on a private session bus,
// each case with users of its own (their own HOME, XDG folders, bus and keyring).
// Every store operation runs in a process of its own (cryptoreg_probe), as each run
// of the program asks the keyring once.
#include "store/LegacyValueCipher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sodium.h>
#include <sqlite3.h>

#include <memory>

namespace {

constexpr const char* kSchemaName = "org.tolvane.CryptoSSIDList";
constexpr const char* kKeyringMessage =
    "INFO Saved passwords are enciphered with a secret kept in the desktop keyring";
constexpr const char* kNoKeyringMessage = "INFO No desktop keyring (Secret Service) is in use";

// A session bus that activates nothing, so no keyring starts unless a case starts one.
constexpr const char* kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Owns the Secret Service's name and never answers: no main loop reads the calls.
constexpr const char* kSilentService = R"(
import dbus, sys, time
bus = dbus.bus.BusConnection(sys.argv[1])
bus.request_name('org.freedesktop.secrets')
print('ready', flush=True)
time.sleep(600)
)";

struct ProbeResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray log;
};

// One user's desktop session.
class CUserSession {
public:
    enum class Bus { None, Private };

    explicit CUserSession(Bus bus) {
        EXPECT_TRUE(m_root.isValid());
        for (const char* folder : {"home/.config", "home/.local/share", "run", "bus"})
            EXPECT_TRUE(QDir().mkpath(m_root.filePath(folder)));
        QFile::setPermissions(m_root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert("HOME", m_root.filePath("home"));
        m_environment.insert("XDG_CONFIG_HOME", m_root.filePath("home/.config"));
        m_environment.insert("XDG_DATA_HOME", m_root.filePath("home/.local/share"));
        m_environment.insert("XDG_RUNTIME_DIR", m_root.filePath("run"));
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
            m_environment.remove(name);
        if (bus == Bus::Private)
            StartBus();
    }

    ~CUserSession() {
        for (QProcess* process : {&m_silent, &m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    CUserSession(const CUserSession&) = delete;
    CUserSession& operator=(const CUserSession&) = delete;

    QString Folder() const { return m_root.filePath("home/.config/Tolvane/Crypto SSID List"); }
    QString Database() const { return Folder() + "/values.sqlite"; }

    // GNOME Keyring's secrets component, its login keyring unlocked (made at the
    // first start) with the password on its standard input, as a login would.
    void StartKeyring() {
        m_keyring.setProcessEnvironment(m_environment);
        m_keyring.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--foreground"});
        ASSERT_TRUE(m_keyring.waitForStarted());
        m_keyring.write("session password");
        ASSERT_TRUE(m_keyring.waitForBytesWritten(10000));
        m_keyring.closeWriteChannel();
        WaitForSecretService(true);
    }

    void StopKeyring() {
        m_keyring.terminate();
        ASSERT_TRUE(m_keyring.waitForFinished(10000));
        WaitForSecretService(false);
    }

    void StartSilentService() {
        m_silent.setProcessEnvironment(m_environment);
        // The system interpreter, which has the distribution's D-Bus module.
        m_silent.start("/usr/bin/python3",
                       {"-c", kSilentService, m_environment.value("DBUS_SESSION_BUS_ADDRESS")});
        ASSERT_TRUE(m_silent.waitForReadyRead(20000));
        ASSERT_EQ(m_silent.readAll().trimmed(), "ready");
    }

    ProbeResult Probe(const QStringList& arguments) const {
        QProcess probe;
        probe.setProcessEnvironment(m_environment);
        probe.start(CRYPTOREG_PROBE, arguments);
        ProbeResult result;
        EXPECT_TRUE(probe.waitForFinished(60000)) << "the store hung";
        result.exitCode = probe.exitCode();
        result.output = probe.readAllStandardOutput();
        result.log = probe.readAllStandardError();
        return result;
    }
    bool Write(const QString& name, const QString& value) const {
        return Probe({"write", name, value}).exitCode == 0;
    }
    // The value, or "<none>".
    QByteArray Read(const QString& name) const {
        const ProbeResult result = Probe({"read", name});
        return result.exitCode == 0 ? result.output : QByteArray("<none>");
    }

    QByteArray Run(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
    QByteArray Sql(const QString& statement) const {
        return Run("sqlite3", {"-batch", Database(), statement});
    }

private:
    void StartBus() {
        const QString config = m_root.filePath("bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString(kBusConfig).arg(m_root.filePath("bus")).toUtf8());
        file.close();
        m_bus.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        ASSERT_TRUE(m_bus.waitForReadyRead(20000));
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(m_bus.readLine().trimmed()));
    }

    void WaitForSecretService(bool present) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            QProcess ask;
            ask.setProcessEnvironment(m_environment);
            ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                    "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
            ask.waitForFinished(10000);
            if (ask.readAllStandardOutput().contains(present ? "true" : "false"))
                return;
            QThread::msleep(50);
        }
        FAIL() << "the Secret Service did not " << (present ? "come" : "go") << ": "
               << m_keyring.readAllStandardError().toStdString();
    }

    QTemporaryDir m_root;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_silent;
};

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the file shows to anyone who reads it: the sizes of the values, their format
// bytes, and whether any SSID or password appears anywhere in it.
void ExpectNothingGivenAway(const CUserSession& session, const QList<QByteArray>& secrets, int values,
                            const char* formatByte) {
    EXPECT_EQ(session.Sql("SELECT DISTINCT length(value) FROM sealed"), "170\n");
    EXPECT_EQ(session.Sql("SELECT count(*) FROM sealed"), QByteArray::number(values) + "\n");
    EXPECT_EQ(session.Sql("SELECT DISTINCT hex(substr(value, 1, 1)) FROM sealed"),
              QByteArray(formatByte) + "\n");
    EXPECT_EQ(session.Sql("SELECT DISTINCT length(name) FROM sealed"), "32\n");
    const QByteArray dump = session.Run("sqlite3", {"-batch", session.Database(), ".dump"});
    const QByteArray bytes = FileBytes(session.Database());
    for (const QByteArray& secret : secrets) {
        EXPECT_FALSE(dump.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(bytes.contains(secret)) << secret.toStdString();
    }
}

TEST(CryptoRegKeyring, SavesAndRecallsWithAKeyringSecretAndTheFileGivesNothingAway) {
    CUserSession session(CUserSession::Bus::Private);
    session.StartKeyring();
    const QString longest(128, 'L');
    ASSERT_TRUE(session.Write("Home Network", "CorrectHorse"));
    ASSERT_TRUE(session.Write("Cafe", "x"));
    ASSERT_TRUE(session.Write("Longest", longest));
    EXPECT_EQ(session.Read("Home Network"), "CorrectHorse");
    EXPECT_EQ(session.Read("Cafe"), "x");
    EXPECT_EQ(session.Read("Longest"), longest.toUtf8());
    EXPECT_EQ(session.Read("Nowhere"), "<none>");
    // The log says once per run where the key comes from.
    const ProbeResult read = session.Probe({"read", "Cafe"});
    EXPECT_EQ(read.log.count(kKeyringMessage), 1) << read.log.toStdString();
    EXPECT_FALSE(read.log.contains("ERROR"));
    // One secret, in the keyring under the schema and the store's folder.
    const QByteArray secret =
        session.Run("secret-tool", {"lookup", "xdg:schema", kSchemaName, "folder", session.Folder()});
    EXPECT_EQ(QByteArray::fromBase64(secret.trimmed()).size(), 32);
    ExpectNothingGivenAway(session, {"Home Network", "Cafe", "Longest", "CorrectHorse", "LLLL"}, 3, "03");
}

TEST(CryptoRegKeyring, CopiedDatabaseReadsAsNoneForAnotherUser) {
    CUserSession owner(CUserSession::Bus::Private);
    CUserSession other(CUserSession::Bus::Private);
    owner.StartKeyring();
    other.StartKeyring();
    ASSERT_TRUE(owner.Write("Home", "owner's password"));
    ASSERT_TRUE(other.Write("Home", "other's password")); // the other user has a secret of their own
    ASSERT_TRUE(QFile::remove(other.Database()));
    ASSERT_TRUE(QFile::copy(owner.Database(), other.Database()));
    EXPECT_EQ(other.Read("Home"), "<none>");
    // The copy read with no keyring at all yields nothing either.
    CUserSession keyless(CUserSession::Bus::None);
    ASSERT_TRUE(QDir().mkpath(keyless.Folder()));
    ASSERT_TRUE(QFile::copy(owner.Database(), keyless.Database()));
    EXPECT_EQ(keyless.Read("Home"), "<none>");
    EXPECT_EQ(owner.Read("Home"), "owner's password");
}

TEST(CryptoRegKeyring, DeletedKeyringSecretReadsAsNoneAndTheNextWriteWorks) {
    CUserSession session(CUserSession::Bus::Private);
    session.StartKeyring();
    ASSERT_TRUE(session.Write("Home", "first"));
    ASSERT_TRUE(session.Write("Other", "kept only with the old secret"));
    session.Run("secret-tool", {"clear", "xdg:schema", kSchemaName, "folder", session.Folder()});
    EXPECT_EQ(session.Read("Home"), "<none>");
    EXPECT_TRUE(session.Write("Home", "second"));
    EXPECT_EQ(session.Read("Home"), "second");
    EXPECT_EQ(session.Read("Other"), "<none>");
}

// Without a Secret Service the key string alone serves, and the log says so. Once a
// keyring answers, the next write of a value moves it under the keyring's secret; a
// value written while the keyring is away again is the newer one and wins.
TEST(CryptoRegKeyring, WithoutAKeyringTheKeyStringServesUntilTheKeyringTakesOver) {
    struct Case {
        const char* what;
        CUserSession::Bus bus;
    } cases[] = {{"no session bus", CUserSession::Bus::None},
                 {"a bus without a keyring", CUserSession::Bus::Private}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUserSession session(c.bus);
        const ProbeResult write = session.Probe({"write", "Home", "written without keyring"});
        EXPECT_EQ(write.exitCode, 0);
        EXPECT_EQ(write.log.count(kNoKeyringMessage), 1) << write.log.toStdString();
        EXPECT_EQ(session.Read("Home"), "written without keyring");
        ExpectNothingGivenAway(session, {"Home", "written without"}, 1, "02");
        if (c.bus == CUserSession::Bus::None)
            continue;

        session.StartKeyring();
        EXPECT_EQ(session.Read("Home"), "written without keyring");
        ASSERT_TRUE(session.Write("Home", "written with keyring"));
        EXPECT_EQ(session.Read("Home"), "written with keyring");
        ExpectNothingGivenAway(session, {"Home"}, 1, "03");

        session.StopKeyring();
        EXPECT_EQ(session.Read("Home"), "<none>"); // never the older value, never garbage
        ASSERT_TRUE(session.Write("Home", "written while the keyring was away"));
        session.StartKeyring();
        EXPECT_EQ(session.Read("Home"), "written while the keyring was away");
    }
}

TEST(CryptoRegKeyring, SecretServiceThatNeverAnswersDoesNotHangTheStore) {
    CUserSession session(CUserSession::Bus::Private);
    session.StartSilentService();
    const ProbeResult write = session.Probe({"write", "Home", "still saved"});
    EXPECT_EQ(write.exitCode, 0);
    EXPECT_TRUE(write.log.contains("did not answer within")) << write.log.toStdString();
    EXPECT_EQ(session.Read("Home"), "still saved");
}

// A database of the earlier form (values named by their SSID) is read as it is and
// converted whole on the next write.
TEST(CryptoRegKeyring, EarlierFormIsReadAndConvertedOnTheNextWrite) {
    ASSERT_GE(sodium_init(), 0);
    CUserSession session(CUserSession::Bus::Private);
    session.StartKeyring();
    ASSERT_TRUE(QDir().mkpath(session.Folder()));
    {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(session.Database().toUtf8().constData(), &database), SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(database, sqlite3_close);
        ASSERT_EQ(sqlite3_exec(database,
                               "CREATE TABLE salt(id INTEGER PRIMARY KEY CHECK (id = 1), salt BLOB NOT NULL);"
                               "CREATE TABLE value(name BLOB PRIMARY KEY, nonce BLOB NOT NULL, "
                               "cipher BLOB NOT NULL) WITHOUT ROWID;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const std::vector<unsigned char> salt = CLegacyValueCipher::NewSalt();
        const CLegacyValueCipher cipher("Pivot_Gate", salt);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, "INSERT INTO salt VALUES (1, ?)", -1, &statement, nullptr);
        sqlite3_bind_blob(statement, 1, salt.data(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"Old Home", "old home password"},
              {"Old Work", "old work password"}}) {
            const CLegacyValueCipher::Sealed sealed = cipher.Seal(name, value);
            sqlite3_prepare_v2(database, "INSERT INTO value VALUES (?, ?, ?)", -1, &statement, nullptr);
            sqlite3_bind_blob(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(statement, 2, sealed.nonce.data(), static_cast<int>(sealed.nonce.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_blob(statement, 3, sealed.cipherText.data(),
                              static_cast<int>(sealed.cipherText.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
        }
    }
    const QByteArray before = FileBytes(session.Database());
    EXPECT_EQ(session.Read("Old Home"), "old home password");
    EXPECT_EQ(FileBytes(session.Database()), before); // a read converts nothing
    ASSERT_TRUE(session.Write("New", "new password"));
    EXPECT_EQ(session.Read("Old Home"), "old home password");
    EXPECT_EQ(session.Read("Old Work"), "old work password");
    EXPECT_EQ(session.Read("New"), "new password");
    EXPECT_EQ(session.Sql("SELECT count(*) FROM sqlite_master WHERE name = 'value'"), "0\n");
    ExpectNothingGivenAway(session, {"Old Home", "Old Work", "old home", "New"}, 3, "03");
}

} // namespace
