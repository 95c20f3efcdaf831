// The store's key in a real desktop keyring: GNOME Keyring on a private session bus,
// each case with users of its own (their own HOME, XDG folders, bus and keyring).
// Every store operation runs in a process of its own (cryptoreg_probe), as each run
// of the program asks the keyring once.
#include "store/LegacyValueCipher.h"
#include "store/ValueSealer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sodium.h>
#include <sqlite3.h>

#include <iostream>
#include <memory>

namespace {

constexpr const char* kSchemaName = "org.tolvane.CryptoSSIDList";
constexpr const char* kKeyringMessage =
    "INFO Saved passwords are enciphered with a secret kept in the desktop keyring";
constexpr const char* kNoKeyringMessage = "INFO No desktop keyring (Secret Service) is in use";
constexpr const char* kRefusalMarker = "keyring-refused";

// A session bus that activates nothing, so no keyring starts unless a case starts one;
// %2 may name a folder of services it does start.
constexpr const char* kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  %2
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// GCR's prompter, which shows the keyring's prompts, started by the bus when the
// keyring first asks for it, as on a desktop. It stays up between prompts (GCR_PERSIST,
// set on the bus), as a desktop shell's prompter does: left to itself it quits 10 s
// after a prompt, and when that falls just as the next prompt asks for it, the keyring
// dismisses that prompt itself.
constexpr const char* kPrompterService = R"([D-BUS Service]
Name=org.gnome.keyring.SystemPrompter
Exec=/usr/libexec/gcr-prompter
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

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One user's desktop session.
class CUserSession {
public:
    // WithPrompter: a private bus that starts GCR's prompter on an X server of the
    // session's own; elsewhere the keyring finds no prompter and dismisses its prompts.
    enum class Bus { None, Private, WithPrompter };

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
        if (bus == Bus::WithPrompter)
            StartDisplay();
        if (bus != Bus::None)
            StartBus(bus == Bus::WithPrompter);
    }

    ~CUserSession() {
        // What the bus and the prompter it started said, for a case that failed.
        if (::testing::Test::HasFailure() && QFile::exists(BusLogPath()))
            std::cerr << "the session bus's log:\n" << FileBytes(BusLogPath()).toStdString() << std::endl;
        for (QProcess* process : {&m_silent, &m_keyring, &m_bus, &m_display}) {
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
    QString Marker() const { return Folder() + "/" + kRefusalMarker; }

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

    // GNOME Keyring as on a desktop whose user has no keyring yet: no login keyring,
    // so the first secret stored makes it ask for the password of a new one.
    void StartKeyringWithoutLogin() {
        m_keyring.setProcessEnvironment(m_environment);
        m_keyring.start("gnome-keyring-daemon", {"--components=secrets", "--foreground"});
        ASSERT_TRUE(m_keyring.waitForStarted());
        WaitForSecretService(true);
    }

    bool PromptShown() const { return !PromptWindows().isEmpty(); }
    // The keyring's prompt window, once it is up while the store waits for it. When the
    // prompter cannot start, the keyring dismisses the prompt itself and the store ends;
    // the bus's log, printed when the case ends, says why.
    QByteArray WaitForPrompt(QProcess& store) const {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (const QByteArray windows = PromptWindows(); !windows.isEmpty())
                return windows.split('\n').front();
            if (store.waitForFinished(50)) {
                ADD_FAILURE() << "the store ended before the keyring's prompt came up: "
                              << store.readAllStandardError().toStdString();
                return {};
            }
        }
        ADD_FAILURE() << "the keyring's prompt did not come up";
        return {};
    }
    // The new keyring's password and its confirmation, as a user types them.
    void AnswerPrompt(const QByteArray& window, const QByteArray& password) const {
        if (window.isEmpty())
            return; // no prompt: keys must not go to whatever has the focus
        Run("xdotool", {"windowfocus", "--sync", window});
        for (const char* next : {"Tab", "Return"}) {
            // Typed through standard input: a command line is readable by every process.
            Run("xdotool", {"type", "--delay", "20", "--file", "-"}, password);
            Run("xdotool", {"key", next});
        }
    }
    void DismissPrompt(const QByteArray& window) const {
        if (window.isEmpty())
            return;
        Run("xdotool", {"windowfocus", "--sync", window});
        Run("xdotool", {"key", "Escape"});
    }

    void StopKeyring() {
        m_keyring.terminate();
        ASSERT_TRUE(m_keyring.waitForFinished(10000));
        WaitForSecretService(false);
    }

    // Locks the login keyring, as a screen lock or a timeout would. Without a prompter
    // on the bus, an unlock the store asks for is refused at once.
    void LockKeyring() {
        Run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                          "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                          "array:objpath:/org/freedesktop/secrets/collection/login"});
    }

    void StopSilentService() {
        m_silent.kill();
        m_silent.waitForFinished();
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
        StartProbe(probe, arguments);
        return ProbeEnded(probe);
    }
    // A probe that runs while the case does something else, as the keyring's prompt.
    void StartProbe(QProcess& probe, const QStringList& arguments) const {
        probe.setProcessEnvironment(m_environment);
        probe.start(CRYPTOREG_PROBE, arguments);
        EXPECT_TRUE(probe.waitForStarted());
    }
    void StartStoreThreadProbe(QProcess& probe, const QStringList& arguments) const {
        probe.setProcessEnvironment(m_environment);
        probe.start(STORE_THREAD_PROBE, arguments);
        EXPECT_TRUE(probe.waitForStarted());
    }
    static ProbeResult ProbeEnded(QProcess& probe) {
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

    QByteArray Run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
    QByteArray Sql(const QString& statement) const {
        return Run("sqlite3", {"-batch", Database(), statement});
    }

private:
    void StartBus(bool withPrompter) {
        QString services;
        if (withPrompter) {
            ASSERT_TRUE(QDir().mkpath(m_root.filePath("services")));
            QFile service(m_root.filePath("services/org.gnome.keyring.SystemPrompter.service"));
            ASSERT_TRUE(service.open(QIODevice::WriteOnly));
            service.write(kPrompterService);
            services = "<servicedir>" + m_root.filePath("services") + "</servicedir>";
        }
        const QString config = m_root.filePath("bus.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString(kBusConfig).arg(m_root.filePath("bus"), services).toUtf8());
        file.close();
        // What the bus starts gets its environment: the session's X server. It also
        // writes where the bus does, so a prompter that cannot start says why.
        QProcessEnvironment busEnvironment = m_environment;
        busEnvironment.insert("GCR_PERSIST", "1");
        m_bus.setProcessEnvironment(busEnvironment);
        m_bus.setStandardErrorFile(BusLogPath());
        m_bus.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        ASSERT_TRUE(m_bus.waitForReadyRead(20000));
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(m_bus.readLine().trimmed()));
    }

    void WaitForSecretService(bool present) {
        if (!WaitForName("org.freedesktop.secrets", present))
            FAIL() << "the Secret Service did not " << (present ? "come" : "go") << ": "
                   << m_keyring.readAllStandardError().toStdString();
    }
    bool WaitForName(const QString& name, bool present = true) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            QProcess ask;
            ask.setProcessEnvironment(m_environment);
            ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                    "org.freedesktop.DBus.NameHasOwner", "string:" + name});
            ask.waitForFinished(10000);
            if (ask.readAllStandardOutput().contains(present ? "true" : "false"))
                return true;
            QThread::msleep(50);
        }
        ADD_FAILURE() << name.toStdString() << " did not " << (present ? "come" : "go");
        return false;
    }

    // Xvfb on a display number it picks itself. Without -noreset it resets whenever its
    // last client leaves, as each window search does, and turns away a prompter that
    // connects meanwhile: the keyring then dismisses the prompt nobody saw.
    void StartDisplay() {
        m_display.start("Xvfb",
                        {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
        ASSERT_TRUE(m_display.waitForReadyRead(20000));
        m_environment.insert("DISPLAY", ":" + QString::fromUtf8(m_display.readLine().trimmed()));
    }
    QString BusLogPath() const { return m_root.filePath("bus.log"); }
    QByteArray PromptWindows() const {
        QProcess search;
        search.setProcessEnvironment(m_environment);
        // Exit status 1 when there is none.
        search.start("xdotool", {"search", "--onlyvisible", "--class", "gcr-prompter"});
        search.waitForFinished(10000);
        return search.readAllStandardOutput().trimmed();
    }

    QTemporaryDir m_root;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_silent;
    QProcess m_display;
};

// The store's file as anyone who can write it sees it: the salt is there, and the key
// string is public, so values sealed with the key string alone, or in the earlier
// form, can be made for any SSID.
class CValueFile {
public:
    explicit CValueFile(const CUserSession& session) {
        EXPECT_GE(sodium_init(), 0);
        EXPECT_EQ(sqlite3_open(session.Database().toUtf8().constData(), &m_database), SQLITE_OK);
        EXPECT_EQ(sqlite3_busy_timeout(m_database, 10000), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_database, "SELECT salt FROM salt", -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
            m_salt.assign(bytes, bytes + sqlite3_column_bytes(statement, 0));
        }
        sqlite3_finalize(statement);
        EXPECT_EQ(m_salt.size(), CValueSealer::kSaltBytes);
    }
    ~CValueFile() { sqlite3_close(m_database); }
    CValueFile(const CValueFile&) = delete;
    CValueFile& operator=(const CValueFile&) = delete;

    // The name of the one keyring value in the file.
    std::vector<unsigned char> KeyringRowName() {
        std::vector<unsigned char> name;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_database, "SELECT name FROM sealed WHERE substr(value, 1, 1) = X'03'", -1,
                           &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 0));
            name.assign(bytes, bytes + sqlite3_column_bytes(statement, 0));
        }
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << "more than one keyring value";
        sqlite3_finalize(statement);
        return name;
    }

    // Sealed with the key string, in the row the key string names for the SSID, or in
    // another row given.
    void PlantKeyStringValue(const std::string& ssid, const std::string& value,
                             std::vector<unsigned char> row = {}) {
        const CValueSealer sealer(StoreKeys{"Pivot_Gate", nullptr}, m_salt);
        const std::vector<unsigned char> name = sealer.NameOf(ssid);
        const std::vector<unsigned char> sealed = sealer.Seal(name, value).value();
        Insert("INSERT OR REPLACE INTO sealed(name, value) VALUES (?, ?)",
               {row.empty() ? name : row, sealed});
    }

    void PlantLegacyValue(const std::string& ssid, const std::string& value) {
        ASSERT_EQ(sqlite3_exec(m_database,
                               "CREATE TABLE IF NOT EXISTS value(name BLOB PRIMARY KEY, nonce BLOB NOT NULL, "
                               "cipher BLOB NOT NULL) WITHOUT ROWID",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        const CLegacyValueCipher::Sealed sealed = CLegacyValueCipher("Pivot_Gate", m_salt).Seal(ssid, value);
        Insert("INSERT OR REPLACE INTO value(name, nonce, cipher) VALUES (?, ?, ?)",
               {std::vector<unsigned char>(ssid.begin(), ssid.end()), sealed.nonce, sealed.cipherText});
    }

private:
    void Insert(const char* sql, const std::vector<std::vector<unsigned char>>& blobs) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_database, sql, -1, &statement, nullptr), SQLITE_OK);
        for (size_t i = 0; i < blobs.size(); ++i)
            sqlite3_bind_blob(statement, static_cast<int>(i + 1), blobs[i].data(),
                              static_cast<int>(blobs[i].size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(m_database);
        sqlite3_finalize(statement);
    }

    sqlite3* m_database = nullptr;
    std::vector<unsigned char> m_salt;
};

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

// The lines of a run's log that say where the store's key comes from.
QList<QByteArray> SourceLines(const QByteArray& log) {
    QList<QByteArray> lines;
    for (const QByteArray& line : log.split('\n'))
        if (line.startsWith(kKeyringMessage) || line.startsWith(kNoKeyringMessage))
            lines.append(line);
    return lines;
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
// keyring answers, the write that makes its secret moves every value under it at once,
// also those of SSIDs not written then.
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
        EXPECT_EQ(SourceLines(write.log).size(), 1) << write.log.toStdString();
        EXPECT_EQ(write.log.count(kNoKeyringMessage), 1) << write.log.toStdString();
        // No keyring is no refusal: nothing is remembered.
        EXPECT_FALSE(QFile::exists(session.Marker()));
        ASSERT_TRUE(session.Write("Work", "work without keyring"));
        EXPECT_EQ(session.Read("Home"), "written without keyring");
        ExpectNothingGivenAway(session, {"Home", "Work", "written without", "work without"}, 2, "02");
        if (c.bus == CUserSession::Bus::None)
            continue;

        session.StartKeyring();
        // A keyring without a secret for the folder changes nothing until a write.
        EXPECT_EQ(session.Read("Home"), "written without keyring");
        const ProbeResult takeOver = session.Probe({"write", "Home", "written with keyring"});
        EXPECT_EQ(takeOver.exitCode, 0);
        EXPECT_FALSE(takeOver.log.contains("ERROR")) << takeOver.log.toStdString();
        EXPECT_EQ(session.Probe({"read-each", "Home", "Work"}).output,
                  "written with keyring\nwork without keyring\n");
        ExpectNothingGivenAway(session, {"Home", "Work", "work without"}, 2, "03");
        // The value moved without its SSID being saved again is replaced by the next save.
        ASSERT_TRUE(session.Write("Work", "work with keyring"));
        EXPECT_EQ(session.Read("Work"), "work with keyring");
        ExpectNothingGivenAway(session, {"Home", "Work"}, 2, "03");
    }
}

// A folder whose secret is in the keyring never falls back to the key string: with the
// keyring locked or not running, a save fails with an Error entry and leaves the file
// as it is, and a recall finds nothing, not even a value sealed otherwise put there.
TEST(CryptoRegKeyring, KeyringLockedOrGoneOnALaterRunFailsTheSave) {
    struct Case {
        const char* what;
        void (*takeAway)(CUserSession&);
        const char* reason;
    } cases[] = {
        {"keyring not running", [](CUserSession& session) { session.StopKeyring(); }, "no Secret Service"},
        {"keyring locked", [](CUserSession& session) { session.LockKeyring(); }, "locked"},
        // A file of the version before the mark: its keyring values tell.
        {"keyring not running, file without the mark",
         [](CUserSession& session) {
             session.StopKeyring();
             session.Sql("DROP TABLE keyring");
         },
         "no Secret Service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUserSession session(CUserSession::Bus::Private);
        session.StartKeyring();
        ASSERT_TRUE(session.Write("Home", "guarded"));
        c.takeAway(session);
        CValueFile(session).PlantKeyStringValue("Home", "planted-psk-666");
        const QByteArray before = FileBytes(session.Database());

        const ProbeResult write = session.Probe({"write", "Home", "saved while away"});
        EXPECT_EQ(write.exitCode, 2);
        EXPECT_TRUE(write.log.contains("ERROR The password store \"" + session.Folder().toUtf8() +
                                       "\" keeps its passwords with a secret in the desktop keyring"))
            << write.log.toStdString();
        EXPECT_TRUE(write.log.contains(c.reason)) << write.log.toStdString();
        EXPECT_EQ(FileBytes(session.Database()), before);
        EXPECT_EQ(session.Read("Home"), "<none>");
        EXPECT_EQ(session.Read("Other"), "<none>");
    }
}

// Whoever can write the file can seal a value with the key string (public, and the
// salt is in the file) or in the earlier form. Once the keyring guards the folder,
// such a value never wins, is never moved under the keyring by a later save, and is
// reported once per run.
TEST(CryptoRegKeyring, PlantedValuesNeverCountWhereTheKeyringGuards) {
    struct Case {
        const char* what;
        void (*plant)(CValueFile&);
        const char* homeNet; // what HomeNet then reads as
    } cases[] = {
        {"key-string value for a saved SSID",
         [](CValueFile& file) { file.PlantKeyStringValue("HomeNet", "attacker-psk-666"); }, "genuine-psk"},
        {"key-string value for an SSID never saved",
         [](CValueFile& file) { file.PlantKeyStringValue("Lobby", "attacker-psk-666"); }, "genuine-psk"},
        {"key-string value in the keyring value's row",
         [](CValueFile& file) {
             file.PlantKeyStringValue("HomeNet", "attacker-psk-666", file.KeyringRowName());
         },
         "<none>"},
        {"earlier form for a saved SSID",
         [](CValueFile& file) { file.PlantLegacyValue("HomeNet", "attacker-psk-666"); }, "genuine-psk"},
        {"earlier form for an SSID never saved",
         [](CValueFile& file) { file.PlantLegacyValue("Lobby", "attacker-psk-666"); }, "genuine-psk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUserSession session(CUserSession::Bus::Private);
        session.StartKeyring();
        ASSERT_TRUE(session.Write("HomeNet", "genuine-psk"));
        {
            CValueFile file(session);
            c.plant(file);
        }
        // One run recalling as the user types: the planted value is reported once.
        const ProbeResult read = session.Probe({"read-each", "HomeNet", "Lobby", "HomeNet", "Lobby"});
        EXPECT_EQ(read.output, QByteArray(c.homeNet) + "\n<none>\n" + c.homeNet + "\n<none>\n");
        EXPECT_EQ(read.log.count("ERROR "), 1) << read.log.toStdString();
        EXPECT_TRUE(read.log.contains("not sealed with its secret in the desktop keyring; they are ignored"))
            << read.log.toStdString();
        EXPECT_FALSE(read.log.contains("attacker"));
        // Saving another network moves nothing planted under the keyring.
        ASSERT_TRUE(session.Write("Cafe", "cafe-psk"));
        EXPECT_EQ(session.Probe({"read-each", "HomeNet", "Lobby", "Cafe"}).output,
                  QByteArray(c.homeNet) + "\n<none>\ncafe-psk\n");
        // Saving the SSID itself gives it its own value again.
        ASSERT_TRUE(session.Write("HomeNet", "genuine-psk-2"));
        EXPECT_EQ(session.Read("HomeNet"), "genuine-psk-2");
    }
}

TEST(CryptoRegKeyring, SecretServiceThatNeverAnswersDoesNotHangTheStore) {
    CUserSession session(CUserSession::Bus::Private);
    session.StartSilentService();
    const ProbeResult write = session.Probe({"write", "Home", "still saved"});
    EXPECT_EQ(write.exitCode, 0);
    EXPECT_TRUE(write.log.contains("did not answer within 5 s")) << write.log.toStdString();
    EXPECT_EQ(SourceLines(write.log).size(), 1) << write.log.toStdString();
    EXPECT_FALSE(QFile::exists(session.Marker()));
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

// On a desktop whose keyring has none yet, the first save makes the keyring ask the user
// for a new keyring's password. The store waits for the answer, beyond its usual limit
// of 5 s, and says once where its key comes from. A dismissal is remembered beside the
// file: later runs use the key string without asking the keyring at all, until the
// marker is removed; then the next save asks again, and the values stay readable.
TEST(CryptoRegKeyring, FirstSaveWaitsForTheKeyringsPromptAndRemembersADismissal) {
    struct Case {
        const char* what;
        bool answer;
        const char* sourceLine; // the one line of the log about the key's source
        const char* format;     // the values' format byte
    } cases[] = {{"answered after a while", true, kKeyringMessage, "03"},
                 {"dismissed", false,
                  "INFO No desktop keyring (Secret Service) is in use, as its prompt was dismissed", "02"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUserSession session(CUserSession::Bus::WithPrompter);
        session.StartKeyringWithoutLogin();
        QProcess write;
        session.StartProbe(write, {"write", "Home", "first-psk"});
        const QByteArray prompt = session.WaitForPrompt(write);
        if (c.answer) {
            // The user takes longer than the store's limit for a keyring that does not answer.
            QElapsedTimer shown;
            shown.start();
            while (shown.elapsed() < 6500) {
                ASSERT_TRUE(session.PromptShown()) << "the prompt was withdrawn";
                ASSERT_EQ(write.state(), QProcess::Running);
                QThread::msleep(100);
            }
            session.AnswerPrompt(prompt, "new keyring password");
        } else {
            session.DismissPrompt(prompt);
        }
        const ProbeResult saved = CUserSession::ProbeEnded(write);
        EXPECT_EQ(saved.exitCode, 0);
        const QList<QByteArray> lines = SourceLines(saved.log);
        ASSERT_EQ(lines.size(), 1) << saved.log.toStdString();
        EXPECT_TRUE(lines.front().startsWith(c.sourceLine)) << lines.front().toStdString();
        EXPECT_FALSE(saved.log.contains("ERROR")) << saved.log.toStdString();
        EXPECT_EQ(session.Read("Home"), "first-psk");
        ExpectNothingGivenAway(session, {"Home", "first-psk"}, 1, c.format);
        EXPECT_EQ(QFile::exists(session.Marker()), !c.answer);
        if (c.answer)
            continue;
        EXPECT_FALSE(FileBytes(session.Marker()).contains("first-psk"));

        // A later run does not ask the keyring again: one that never answers is not
        // waited for, and the log says once why the keyring is not used.
        session.StopKeyring();
        session.StartSilentService();
        const ProbeResult later = session.Probe({"read-each", "Home", "Cafe"});
        EXPECT_EQ(later.output, "first-psk\n<none>\n");
        const ProbeResult laterSave = session.Probe({"write", "Cafe", "cafe-psk"});
        EXPECT_EQ(laterSave.exitCode, 0);
        EXPECT_FALSE(laterSave.log.contains("did not answer")) << laterSave.log.toStdString();
        const QList<QByteArray> laterLines = SourceLines(laterSave.log);
        ASSERT_EQ(laterLines.size(), 1) << laterSave.log.toStdString();
        EXPECT_TRUE(laterLines.front().contains("dismissed in an earlier run"))
            << laterLines.front().toStdString();
        EXPECT_TRUE(laterLines.front().contains(session.Marker().toUtf8()))
            << laterLines.front().toStdString();

        // Without the marker, the next save asks again; answered, every value moves under
        // the keyring and stays readable.
        session.StopSilentService();
        ASSERT_TRUE(QFile::remove(session.Marker()));
        session.StartKeyringWithoutLogin();
        QProcess again;
        session.StartProbe(again, {"write", "Home", "second-psk"});
        session.AnswerPrompt(session.WaitForPrompt(again), "new keyring password");
        const ProbeResult taken = CUserSession::ProbeEnded(again);
        EXPECT_EQ(taken.exitCode, 0);
        EXPECT_EQ(SourceLines(taken.log).join('\n').toStdString(),
                  std::string(kKeyringMessage) + " (Secret Service) together with the key string")
            << taken.log.toStdString();
        EXPECT_EQ(session.Probe({"read-each", "Home", "Cafe"}).output, "second-psk\ncafe-psk\n");
        ExpectNothingGivenAway(session, {"Home", "Cafe", "second-psk", "cafe-psk"}, 2, "03");
        EXPECT_FALSE(QFile::exists(session.Marker()));
    }
}

// Once the file is the keyring's, a dismissed prompt never makes the store fall back to
// the key string, now or later: the save fails with an Error entry, and nothing is
// remembered, so the next save asks again; a marker put there by someone else changes
// nothing either.
TEST(CryptoRegKeyring, DismissedPromptForAKeyringFolderFailsTheSaveAndIsNotRemembered) {
    CUserSession session(CUserSession::Bus::WithPrompter);
    session.StartKeyring();
    ASSERT_TRUE(session.Write("Home", "guarded"));
    // The secret gone and the keyring locked: the next save must make a secret, and the
    // keyring asks for its password first.
    session.Run("secret-tool", {"clear", "xdg:schema", kSchemaName, "folder", session.Folder()});
    session.LockKeyring();
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "a marker planted" : "no marker");
        if (planted) {
            QFile marker(session.Marker());
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        QProcess write;
        session.StartProbe(write, {"write", "Home", "saved while refused"});
        session.DismissPrompt(session.WaitForPrompt(write));
        const ProbeResult refused = CUserSession::ProbeEnded(write);
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.log.contains("ERROR The password store \"" + session.Folder().toUtf8() +
                                         "\" keeps its passwords with a secret in the desktop keyring"))
            << refused.log.toStdString();
        EXPECT_EQ(QFile::exists(session.Marker()), planted);
    }
    EXPECT_EQ(session.Sql("SELECT DISTINCT hex(substr(value, 1, 1)) FROM sealed"), "03\n");
}

// The program's side on its window's thread: while the save waits for the user to
// answer the keyring's prompt, the thread's events keep running (the window paints), a
// recall of the SSID being saved from within them finds the password being saved, and
// one of another SSID finds nothing at once instead of waiting for the save's locks.
TEST(CryptoRegKeyring, ThreadKeepsRunningItsEventsWhileThePromptWaits) {
    CUserSession session(CUserSession::Bus::WithPrompter);
    session.StartKeyringWithoutLogin();
    QProcess save;
    session.StartStoreThreadProbe(save, {"save", "Home", "home-psk", "Cafe"});
    session.AnswerPrompt(session.WaitForPrompt(save), "new keyring password");
    const ProbeResult saved = CUserSession::ProbeEnded(save);
    ASSERT_EQ(saved.exitCode, 0) << saved.log.toStdString();
    const qsizetype turnsEnd = saved.output.indexOf('\n');
    const QByteArray turns = saved.output.left(turnsEnd);
    EXPECT_TRUE(turns.startsWith("turns ") && turns.mid(6).toInt() > 0) << turns.toStdString();
    EXPECT_EQ(saved.output.mid(turnsEnd + 1).toStdString(),
              "Home: home-psk\nCafe: <none>\nsaved: home-psk\n");
    EXPECT_EQ(SourceLines(saved.log).size(), 1) << saved.log.toStdString();
    ExpectNothingGivenAway(session, {"Home", "home-psk"}, 1, "03");
}

} // namespace
