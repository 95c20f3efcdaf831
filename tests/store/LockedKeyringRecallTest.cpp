// Recalling saved passwords while the login keyring that holds the store's secret is
// locked and its unlock is refused (no prompter can run on the private bus). A
// locked secret is not a missing one: were it taken for missing, the store would
// speak of a keyring without a secret, and the next save would make a new secret
// under which every password saved before reads as none for good. So a recall finds
// nothing this run, says why in the program's log, and changes nothing; once the
// keyring is unlocked again every saved password comes back, under the one secret the
// keyring held before.
#include "tests/store/KeyringSession.h"

#include <QFile>
#include <QProcess>

#include <functional>

namespace {

using keyring_session::CKeyringSession;
using keyring_session::kSchemaName;
using keyring_session::ProcessResult;

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's store (CPasswordStore) in a folder of the session's own, so the log
// beside it is this session's alone; bin/ beside that folder holds the libraries, as
// in an installation.
class CProgramStore {
public:
    explicit CProgramStore(const CKeyringSession& session) : m_session(session) {
        const QString folder = session.Root() + "/program";
        EXPECT_TRUE(QDir().mkpath(folder));
        m_probe = folder + "/password_store_probe";
        EXPECT_TRUE(QFile::copy(QStringLiteral(PASSWORD_STORE_PROBE), m_probe));
        EXPECT_TRUE(QFile::link(QStringLiteral(LIBRARY_FOLDER), session.Root() + "/bin"));
        m_log = folder + "/wifiLogFile.log";
    }

    void Save(const QString& ssid, const QString& password) const {
        EXPECT_EQ(m_session.Start(m_probe, {"save", ssid, password}).exitCode, 0);
    }
    // One run of the program recalling each SSID in turn; the lines it printed.
    QByteArray Recall(const QStringList& ssids) const {
        QStringList arguments{"recall"};
        arguments += ssids;
        const ProcessResult result = m_session.Start(m_probe, arguments);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        return result.output;
    }
    // One run that recalls the SSID, waits while `meanwhile` runs, then saves
    // `password` for it; the recall's line.
    QByteArray RecallThenSave(const QString& ssid, const QString& password,
                              const std::function<void()>& meanwhile) const {
        QProcess run;
        run.setProcessEnvironment(m_session.Environment());
        run.start(m_probe, {"recall-then-save", ssid, password});
        EXPECT_TRUE(run.waitForStarted());
        while (!run.canReadLine() && run.state() == QProcess::Running)
            run.waitForReadyRead(60000);
        const QByteArray recalled = run.readLine();
        meanwhile();
        run.write("save\n");
        run.closeWriteChannel();
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        return recalled;
    }
    // The log's entries since the last call, without their timestamps.
    QList<QByteArray> NewLogEntries() {
        const QByteArray log = FileBytes(m_log);
        QList<QByteArray> entries;
        for (const QByteArray& line : log.mid(m_logRead).split('\n')) {
            const qsizetype level = line.indexOf("  [");
            if (level >= 0)
                entries << line.mid(level + 2);
        }
        m_logRead = log.size();
        return entries;
    }

private:
    const CKeyringSession& m_session;
    QString m_probe;
    QString m_log;
    qsizetype m_logRead = 0;
};

// The store's items in the keyring, as secret-tool names them ("[/1]").
QList<QByteArray> StoreItems(const CKeyringSession& session) {
    const ProcessResult search = session.Start(
        "secret-tool", {"search", "--all", "xdg:schema", kSchemaName, "folder", session.Folder()});
    QList<QByteArray> items;
    for (const QByteArray& line : (search.output + search.errors).split('\n'))
        if (line.startsWith("[/"))
            items << line;
    return items;
}

QByteArray StoreSecret(const CKeyringSession& session) {
    return session.Run("secret-tool", {"lookup", "xdg:schema", kSchemaName, "folder", session.Folder()});
}

// How the login keyring comes to be locked when the program starts; no prompter can
// run on the session's bus, so the unlock the store asks for is refused.
struct LockCase {
    const char* what;
    void (*lock)(CKeyringSession&);
};
const LockCase kLockCases[] = {
    {"locked after the saves, as a screen lock does", [](CKeyringSession& s) { s.LockKeyring(); }},
    // The keyring then knows its items only by the attributes its file shows while
    // locked.
    {"never unlocked in this login (an automatic login)",
     [](CKeyringSession& s) {
         s.StopKeyring();
         s.StartKeyring(false);
     }},
};

// A session whose store holds Home and Cafe under a keyring secret, then locked.
struct Saved {
    QByteArray secret;
    QList<QByteArray> items;
    QByteArray file;
};
Saved SaveTwoThenLock(CKeyringSession& session, CProgramStore& program, const LockCase& c) {
    Saved saved;
    session.StartKeyring();
    program.Save("Home", "home-psk-1");
    program.Save("Cafe", "cafe-psk-22");
    EXPECT_EQ(program.Recall({"Home", "Cafe"}), "home-psk-1\ncafe-psk-22\n");
    saved.secret = StoreSecret(session);
    EXPECT_EQ(QByteArray::fromBase64(saved.secret.trimmed()).size(), 32);
    saved.items = StoreItems(session);
    EXPECT_EQ(saved.items.size(), 1);
    program.NewLogEntries();
    c.lock(session);
    EXPECT_TRUE(session.LoginKeyringLocked());
    saved.file = FileBytes(session.Database());
    return saved;
}

// Unlocks the login keyring without a prompt, as the keyring's own tools can: the
// user typing the password into another program's unlock dialog.
constexpr const char* kUnlock = R"(
import dbus, sys
bus = dbus.SessionBus()
service = bus.get_object('org.freedesktop.secrets', '/org/freedesktop/secrets')
_, session = service.OpenSession('plain', dbus.String('', variant_level=1),
                                 dbus_interface='org.freedesktop.Secret.Service')
service.UnlockWithMasterPassword(
    '/org/freedesktop/secrets/collection/login',
    (session, dbus.ByteArray(b''), dbus.ByteArray(sys.argv[1].encode()), 'text/plain'),
    dbus_interface='org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface')
)";

} // namespace

TEST(LockedKeyringRecall, ALockedSecretIsNeverTakenForAMissingOne) {
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.what);
        CKeyringSession session;
        CProgramStore program(session);
        const Saved saved = SaveTwoThenLock(session, program, c);

        // Typed into the picker one after the other, in one run: nothing is found,
        // and the text typed before stays.
        EXPECT_EQ(program.Recall({"Home", "Cafe", "Nowhere"}), "<none>\n<none>\n<none>\n");
        const QList<QByteArray> entries = program.NewLogEntries();
        // Once per run, as an error that names the store and why its secret is not at
        // hand; nothing says the keyring has no secret or that there is no keyring.
        QList<QByteArray> errors;
        for (const QByteArray& entry : entries)
            if (entry.startsWith("[ERROR]: "))
                errors << entry;
        EXPECT_EQ(errors.size(), 1) << entries.join('\n').toStdString();
        for (const QByteArray& error : errors) {
            EXPECT_TRUE(error.contains("\"" + session.Folder().toUtf8() + "\"")) << error.toStdString();
            EXPECT_TRUE(error.contains("locked")) << error.toStdString();
        }
        for (const QByteArray& entry : entries) {
            EXPECT_FALSE(entry.contains("No desktop keyring")) << entry.toStdString();
            EXPECT_FALSE(entry.contains("enciphered with a secret kept in the desktop keyring"))
                << entry.toStdString();
            EXPECT_FALSE(entry.contains("ignored")) << entry.toStdString();
            EXPECT_FALSE(entry.contains("damage")) << entry.toStdString();
        }
        // The library's own answer: no value, and the file as it was.
        EXPECT_EQ(session.Start(CRYPTOREG_PROBE, {"read", "Home"}).exitCode, 1);
        EXPECT_EQ(FileBytes(session.Database()), saved.file);
        EXPECT_TRUE(session.LoginKeyringLocked());
        // The restart that follows saves the password typed meanwhile: it is refused,
        // and no new secret is made for the store.
        program.Save("Home", "typed while locked");
        EXPECT_EQ(FileBytes(session.Database()), saved.file);

        // The next login unlocks the keyring: the same one secret, every password back.
        session.StopKeyring();
        session.StartKeyring();
        EXPECT_EQ(StoreItems(session), saved.items);
        EXPECT_EQ(StoreSecret(session), saved.secret);
        EXPECT_EQ(program.Recall({"Home", "Cafe", "Nowhere"}), "home-psk-1\ncafe-psk-22\n<none>\n");
        EXPECT_EQ(FileBytes(session.Database()), saved.file);
    }
}

// The recall found the keyring locked; before the restart saves, the user unlocks it
// (another program's unlock dialog). The store may save the new password or refuse,
// but it must not make a second secret for the folder: under that one the passwords
// saved before would read as none.
TEST(LockedKeyringRecall, AnUnlockLaterInTheRunMakesNoSecondSecret) {
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.what);
        CKeyringSession session;
        CProgramStore program(session);
        const Saved saved = SaveTwoThenLock(session, program, c);

        const QByteArray recalled = program.RecallThenSave("Home", "home-psk-new", [&session] {
            session.Run("/usr/bin/python3", {"-c", kUnlock, keyring_session::kLoginPassword});
            EXPECT_FALSE(session.LoginKeyringLocked());
        });
        EXPECT_EQ(recalled, "<none>\n");
        EXPECT_EQ(StoreItems(session), saved.items);
        EXPECT_EQ(StoreSecret(session), saved.secret);
        EXPECT_EQ(program.Recall({"Cafe"}), "cafe-psk-22\n");
        const QByteArray home = program.Recall({"Home"});
        EXPECT_TRUE(home == "home-psk-1\n" || home == "home-psk-new\n") << home.toStdString();
    }
}
