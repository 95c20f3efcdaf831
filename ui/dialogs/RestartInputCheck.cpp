#include "ui/dialogs/RestartInputCheck.h"

#include "base/WifiKeyRules.h"

NetworkSecurity SecurityOfRow(const QString& securityEnabled, const QString& authAlgorithm) {
    if (securityEnabled == QLatin1String("No"))
        return NetworkSecurity::Open;
    if (securityEnabled != QLatin1String("Yes"))
        return NetworkSecurity::Unknown;
    if (authAlgorithm.contains(QLatin1String("PSK")))
        return NetworkSecurity::Psk;
    // With security on, the open and shared-key algorithms of 802.11 are WEP's.
    if (authAlgorithm == QLatin1String("802.11 Open") || authAlgorithm == QLatin1String("802.11 Shared"))
        return NetworkSecurity::Wep;
    if (authAlgorithm == QLatin1String("WPA") || authAlgorithm == QLatin1String("RSNA"))
        return NetworkSecurity::Enterprise;
    return NetworkSecurity::Unknown;
}

std::optional<QString> RestartInputProblem(const QByteArray& ssid, const std::string& key,
                                           NetworkSecurity security) {
    if (ssid.isEmpty())
        return QStringLiteral("SSIDが入力されていません。再起動するWiFiのSSIDを入力してください。");
    if (ssid.size() > kMaxSsidBytes)
        return QStringLiteral("SSIDが長すぎます。SSIDは%1バイトまでです（入力されたSSIDは%2バイトです）。")
            .arg(kMaxSsidBytes)
            .arg(ssid.size());
    switch (security) {
    case NetworkSecurity::Open:
        if (!key.empty())
            return QStringLiteral(
                "このネットワークはパスワードを使いません。パスワード欄を空にしてください。");
        return std::nullopt;
    case NetworkSecurity::Wep:
        if (WepKeyProblem(key))
            return QStringLiteral("このネットワーク（WEP）のパスワードは、半角5文字か13文字、"
                                  "または16進数10桁か26桁で入力してください。");
        return std::nullopt;
    case NetworkSecurity::Psk:
        if (WpaKeyProblem(key))
            return QStringLiteral("このネットワーク（WPA）のパスワードは、半角8～63文字、"
                                  "または16進数64桁で入力してください。");
        return std::nullopt;
    case NetworkSecurity::Enterprise:
        if (!key.empty())
            return QStringLiteral("このネットワーク（802.1X）のパスワードはここでは設定できません。"
                                  "パスワード欄を空にしてください。");
        return std::nullopt;
    case NetworkSecurity::Unknown:
        return std::nullopt;
    }
    return std::nullopt;
}
