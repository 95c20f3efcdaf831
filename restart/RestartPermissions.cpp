#include "restart/RestartPermissions.h"

#include "nm/NmClient.h"

std::optional<NmRestartPermissions> CNmRestartPermissions::Ask() {
    const CNmClient nm(QDBusConnection::systemBus());
    const std::optional<QMap<QString, QString>> answers = nm.GetPermissions();
    if (!answers)
        return std::nullopt;
    return NmRestartPermissions::FromAnswers(*answers);
}
