#pragma once

#include <QByteArray>
#include <QString>

// Which Qt platform the program runs on. The drop-down list and its skinned bars are
// windows of their own placed beside the combo, which only X11 lets a client do: in
// a Wayland session that also offers an X server (XWayland) the program asks for
// xcb, unless the user chose a platform with QT_QPA_PLATFORM. Decided before the
// application object exists; logged once the log does.
class CQtPlatformChoice {
public:
    struct Environment {
        QByteArray qpaPlatform;    // QT_QPA_PLATFORM
        QByteArray waylandDisplay; // WAYLAND_DISPLAY
        QByteArray sessionType;    // XDG_SESSION_TYPE
        QByteArray display;        // DISPLAY
        static Environment OfProcess();
    };

    explicit CQtPlatformChoice(const Environment& environment);

    // The platform to ask Qt for; empty leaves the choice to Qt.
    const QByteArray& Forced() const { return m_forced; }
    const QString& Reason() const { return m_reason; }

    // Sets QT_QPA_PLATFORM when a platform is forced, and remembers the decision
    // for LogApplied. Call before the application object exists.
    void Apply() const;
    // One Info entry naming the platform Qt runs on and why.
    static void LogApplied();

private:
    QByteArray m_forced;
    QString m_reason;
};
