#pragma once

#include <QDBusError>
#include <QMap>
#include <QString>

#include <optional>
#include <string>

// What NetworkManager's GetPermissions says about one of its actions for the caller:
// allowed, allowed once an administrator has typed a password (polkit asks the
// session's authentication agent), or not allowed. It answers without asking anyone.
enum class NmPermission { Yes, Auth, No };

namespace nm {
// The polkit actions the restart needs.
inline const QString kNetworkControl = QStringLiteral("org.freedesktop.NetworkManager.network-control");
inline const QString kEnableDisableWifi =
    QStringLiteral("org.freedesktop.NetworkManager.enable-disable-wifi");
inline const QString kSettingsModifySystem =
    QStringLiteral("org.freedesktop.NetworkManager.settings.modify.system");

// "yes", "auth" or "no"; none for anything else.
std::optional<NmPermission> ParsePermission(const QString& answer);
const char* PermissionText(NmPermission permission);
// An action's name without NetworkManager's prefix, as people read it in the log.
QString ShortActionName(const QString& action);

// True for the ways NetworkManager, and the bus in front of it, refuse a caller that
// lacks the rights: NetworkManager's PermissionDenied errors of the manager, the
// settings and the agent manager (each with texts of its own: "Insufficient
// privileges", "Not authorized to control networking." ...), and the bus's own
// AccessDenied and InteractiveAuthorizationRequired.
bool IsPermissionDenied(const QDBusError& error);
} // namespace nm

// The answers the restart needs, as GetPermissions gave them.
struct NmRestartPermissions {
    NmPermission networkControl = NmPermission::No;
    NmPermission enableDisableWifi = NmPermission::No;
    NmPermission settingsModifySystem = NmPermission::No;

    // From GetPermissions' map; none when one of the three is missing or unreadable.
    static std::optional<NmRestartPermissions> FromAnswers(const QMap<QString, QString>& answers);
    bool AnyRefused() const;
    // "network-control=yes, enable-disable-wifi=yes, settings.modify.system=auth"
    std::string Text() const;
};
