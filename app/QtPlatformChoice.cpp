#include "app/QtPlatformChoice.h"

#include "log/Log.h"

#include <QGuiApplication>

namespace {

QString g_appliedReason;

} // namespace

CQtPlatformChoice::Environment CQtPlatformChoice::Environment::OfProcess() {
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE"),
            qgetenv("DISPLAY")};
}

CQtPlatformChoice::CQtPlatformChoice(const Environment& environment) {
    const bool wayland = !environment.waylandDisplay.isEmpty() || environment.sessionType == "wayland";
    if (!environment.qpaPlatform.isEmpty())
        m_reason = QStringLiteral("chosen with QT_QPA_PLATFORM");
    else if (wayland && !environment.display.isEmpty()) {
        m_forced = "xcb";
        m_reason =
            QStringLiteral("Wayland session with an X server: X11 lets the drop-down sit beside the combo");
    } else if (wayland)
        m_reason = QStringLiteral("Wayland session without an X server: the drop-down opens as a pop-up");
    else
        m_reason = QStringLiteral("no Wayland session");
}

void CQtPlatformChoice::Apply() const {
    if (!m_forced.isEmpty())
        qputenv("QT_QPA_PLATFORM", m_forced);
    g_appliedReason = m_reason;
}

void CQtPlatformChoice::LogApplied() {
    LogInfo("Qt platform: %s (%s)\n", QGuiApplication::platformName().toUtf8().constData(),
            g_appliedReason.toUtf8().constData());
}
