#pragma once

// One user's desktop session for the store's keyring tests: a HOME, XDG folders and
// runtime folder of its own, a private session bus that activates nothing, and on it
// GNOME Keyring's secrets component when a case starts one. Store operations run in
// processes of their own, as each run of the program asks the keyring once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

namespace keyring_session {

constexpr const char* kSchemaName = "org.tolvane.CryptoSSIDList";
constexpr const char* kLoginPassword = "session password";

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

struct ProcessResult {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

class CKeyringSession {
public:
    CKeyringSession() {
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
        StartBus();
    }

    ~CKeyringSession() {
        for (QProcess* process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    CKeyringSession(const CKeyringSession&) = delete;
    CKeyringSession& operator=(const CKeyringSession&) = delete;

    QString Root() const { return m_root.path(); }
    QProcessEnvironment Environment() const { return m_environment; }
    QString Folder() const { return m_root.filePath("home/.config/Tolvane/Crypto SSID List"); }
    QString Database() const { return Folder() + "/values.sqlite"; }

    // GNOME Keyring's secrets component. With unlock, the login keyring (made at the
    // first start) is unlocked with the login password on standard input, as a login
    // does; without, it stays locked, as after a login that did not pass the password
    // on (an automatic login, a login by key).
    void StartKeyring(bool unlock = true) {
        m_keyring.setProcessEnvironment(m_environment);
        QStringList arguments{"--components=secrets", "--foreground"};
        if (unlock)
            arguments.prepend("--unlock");
        m_keyring.start("gnome-keyring-daemon", arguments);
        ASSERT_TRUE(m_keyring.waitForStarted());
        if (unlock) {
            m_keyring.write(kLoginPassword);
            ASSERT_TRUE(m_keyring.waitForBytesWritten(10000));
        }
        m_keyring.closeWriteChannel();
        WaitForSecretService(true);
    }

    void StopKeyring() {
        m_keyring.terminate();
        ASSERT_TRUE(m_keyring.waitForFinished(10000));
        WaitForSecretService(false);
    }

    // Locks the login keyring, as a screen lock or a timeout would. No prompter can
    // run on this bus, so an unlock the store asks for is refused.
    void LockKeyring() {
        Run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                          "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                          "array:objpath:/org/freedesktop/secrets/collection/login"});
    }

    // Whether the login collection is locked, as the keyring itself says.
    bool LoginKeyringLocked() const {
        const QByteArray reply = Run(
            "dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                          "/org/freedesktop/secrets/collection/login", "org.freedesktop.DBus.Properties.Get",
                          "string:org.freedesktop.Secret.Collection", "string:Locked"});
        EXPECT_TRUE(reply.contains("boolean")) << reply.toStdString();
        return reply.contains("boolean true");
    }

    // A program run in this session; it is given at most a minute.
    ProcessResult Start(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        ProcessResult result;
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " hung";
        result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        return result;
    }

    // A helper tool that must succeed; its output.
    QByteArray Run(const QString& program, const QStringList& arguments) const {
        const ProcessResult result = Start(program, arguments);
        EXPECT_EQ(result.exitCode, 0) << program.toStdString() << ": " << result.errors.toStdString();
        return result.output;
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

    // Waits until the keyring's name comes or goes: it takes its name once it can answer.
    void WaitForSecretService(bool present) {
        for (int attempt = 0; attempt < 400; ++attempt) {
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
};

} // namespace keyring_session
