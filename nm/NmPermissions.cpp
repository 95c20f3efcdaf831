#include "nm/NmPermissions.h"

namespace {

const QString kPrefix = QStringLiteral("org.freedesktop.NetworkManager.");

} // namespace

std::optional<NmPermission> nm::ParsePermission(const QString& answer) {
    if (answer == QLatin1String("yes"))
        return NmPermission::Yes;
    if (answer == QLatin1String("auth"))
        return NmPermission::Auth;
    if (answer == QLatin1String("no"))
        return NmPermission::No;
    return std::nullopt;
}

const char* nm::PermissionText(NmPermission permission) {
    switch (permission) {
    case NmPermission::Yes:
        return "yes";
    case NmPermission::Auth:
        return "auth";
    case NmPermission::No:
        break;
    }
    return "no";
}

QString nm::ShortActionName(const QString& action) {
    return action.startsWith(kPrefix) ? action.mid(kPrefix.size()) : action;
}

bool nm::IsPermissionDenied(const QDBusError& error) {
    const QString name = error.name();
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
        name == QLatin1String("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"))
        return true;
    return name.startsWith(kPrefix) && name.endsWith(QLatin1String(".PermissionDenied"));
}

std::optional<NmRestartPermissions> NmRestartPermissions::FromAnswers(const QMap<QString, QString>& answers) {
    const std::optional<NmPermission> control = nm::ParsePermission(answers.value(nm::kNetworkControl));
    const std::optional<NmPermission> wifi = nm::ParsePermission(answers.value(nm::kEnableDisableWifi));
    const std::optional<NmPermission> system = nm::ParsePermission(answers.value(nm::kSettingsModifySystem));
    if (!control || !wifi || !system)
        return std::nullopt;
    return NmRestartPermissions{*control, *wifi, *system};
}

bool NmRestartPermissions::AnyRefused() const {
    return networkControl == NmPermission::No || enableDisableWifi == NmPermission::No ||
           settingsModifySystem == NmPermission::No;
}

std::string NmRestartPermissions::Text() const {
    return std::string("network-control=") + nm::PermissionText(networkControl) +
           ", enable-disable-wifi=" + nm::PermissionText(enableDisableWifi) +
           ", settings.modify.system=" + nm::PermissionText(settingsModifySystem);
}
