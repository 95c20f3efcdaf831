#include "nm/NmAuthorization.h"

#include "base/EscapeText.h"
#include "log/Log.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <QMap>

#include <atomic>
#include <unistd.h>

namespace {

const QString kPolkit = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kAuthorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kAuthority = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
constexpr uint kAllowUserInteraction = 1;
constexpr int kCancelTimeoutMs = 4000;

using Details = QMap<QString, QString>;

// This process's start time in clock ticks since boot (field 22 of /proc/self/stat),
// which with the pid names this process to polkit and to NetworkManager alike; 0 lets
// polkit read it itself.
quint64 StartTime() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold blanks; the fields after it do not.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

QVariant ThisProcess() {
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("unix-process")
            << QVariantMap{{QStringLiteral("pid"), QVariant::fromValue(static_cast<quint32>(getpid()))},
                           {QStringLiteral("start-time"), QVariant::fromValue(StartTime())},
                           {QStringLiteral("uid"), QVariant::fromValue(static_cast<qint32>(getuid()))}};
    subject.endStructure();
    return QVariant::fromValue(subject);
}

// Standard error, as the client's own traces: which question to polkit failed and how.
void Trace(const QString& action, const QString& what) {
    DebugOutput("polkit CheckAuthorization(%s): %s\n", EscapeText(action.toStdString()).c_str(),
                EscapeText(what.toStdString()).c_str());
}

} // namespace

NmAuthorization AskPolkit(const QDBusConnection& bus, const QString& action,
                          std::chrono::milliseconds limit) {
    static const bool registered = [] {
        qDBusRegisterMetaType<Details>();
        return true;
    }();
    (void)registered;
    static std::atomic<int> counter{0};
    const QString cancellationId = QStringLiteral("tolvane-%1-%2").arg(getpid()).arg(++counter);

    QDBusMessage call = QDBusMessage::createMethodCall(kPolkit, kAuthorityPath, kAuthority,
                                                       QStringLiteral("CheckAuthorization"));
    call.setArguments({ThisProcess(), action, QVariant::fromValue(Details{}),
                       QVariant::fromValue(kAllowUserInteraction), cancellationId});
    call.setInteractiveAuthorizationAllowed(true);
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(limit.count()));

    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError error(reply);
        Trace(action, error.name() + ": " + error.message());
        if (error.type() != QDBusError::NoReply && error.type() != QDBusError::Timeout &&
            error.type() != QDBusError::TimedOut)
            return NmAuthorization::Failed;
        // Nobody answered in time: withdraw the question, and with it the dialog.
        QDBusMessage cancel = QDBusMessage::createMethodCall(kPolkit, kAuthorityPath, kAuthority,
                                                             QStringLiteral("CancelCheckAuthorization"));
        cancel.setArguments({cancellationId});
        bus.call(cancel, QDBus::Block, kCancelTimeoutMs);
        return NmAuthorization::TimedOut;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("(bba{ss})")) {
        Trace(action, QStringLiteral("a reply of signature \"%1\"").arg(reply.signature()));
        return NmAuthorization::Failed;
    }
    bool authorized = false;
    bool challenge = false;
    Details details;
    const QDBusArgument result = reply.arguments().constFirst().value<QDBusArgument>();
    result.beginStructure();
    result >> authorized >> challenge >> details;
    result.endStructure();
    if (authorized)
        return NmAuthorization::Granted;
    if (details.value(QStringLiteral("polkit.dismissed")) == QLatin1String("true"))
        return NmAuthorization::Dismissed;
    // Interaction was allowed: a challenge left over means there was nobody to ask.
    if (challenge)
        return NmAuthorization::NoAgent;
    if (details.contains(QStringLiteral("polkit.retains_authorization_after_challenge")))
        return NmAuthorization::Dismissed;
    return NmAuthorization::Refused;
}

const char* AuthorizationText(NmAuthorization result) {
    switch (result) {
    case NmAuthorization::Granted:
        return "granted";
    case NmAuthorization::Dismissed:
        return "dismissed";
    case NmAuthorization::NoAgent:
        return "no authentication agent";
    case NmAuthorization::Refused:
        return "refused";
    case NmAuthorization::TimedOut:
        return "timed out";
    case NmAuthorization::Failed:
        break;
    }
    return "failed";
}
