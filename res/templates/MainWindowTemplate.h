#pragma once

// The main window's dialog template: 251 x 136 dialog units, 10-point font, no
// caption. Controls in template order, which is also the tab order.

namespace MainWindowTemplate {

enum ControlId {
    IDC_CLOSE = 2,
    IDC_RESTART = 1001,
    IDC_SSID = 1002,
    IDC_PROGRESS = 1003,
    IDC_PASSWORD = 1004,
    IDC_TITLE = 1006,
    IDC_MINIMIZE = 1007,
    IDC_SSID_LABEL = 1008,
    IDC_PASSWORD_LABEL = 1009,
    IDC_ABOUT = 1010,
    IDC_HOME_LINK = 1012,
    IDC_MAIL_LINK = 1013,
};

enum class Kind { PushButton, FlatButton, ComboBox, Static, CentredStatic, ProgressBar, PasswordEdit };

struct Control {
    ControlId id;
    Kind kind;
    const char* text; // UTF-8; empty where the control shows no template text
    int x, y, width, height;
    bool tabStop;
};

constexpr int kWidth = 251;
constexpr int kHeight = 136;
// The template font's base units in pixels (average character width, height).
constexpr int kBaseUnitX = 9;
constexpr int kBaseUnitY = 16;

inline constexpr Control kControls[] = {
    {IDC_RESTART, Kind::PushButton, "WI-Fi 再起動", 7, 82, 237, 25, true},
    {IDC_SSID, Kind::ComboBox, "", 7, 38, 237, 12, true},
    {IDC_SSID_LABEL, Kind::Static, "再起動するWiFiのSSID：", 7, 29, 80, 8, false},
    {IDC_PROGRESS, Kind::ProgressBar, "", 7, 108, 237, 7, false},
    {IDC_PASSWORD_LABEL, Kind::Static, "パスワード：", 7, 55, 80, 8, false},
    {IDC_PASSWORD, Kind::PasswordEdit, "", 7, 64, 237, 14, true},
    {IDC_TITLE, Kind::CentredStatic, "スタティック", 7, 14, 237, 11, false},
    {IDC_CLOSE, Kind::FlatButton, "", 234, 1, 10, 9, false},
    {IDC_MINIMIZE, Kind::FlatButton, "", 222, 1, 10, 9, false},
    {IDC_ABOUT, Kind::FlatButton, "", 7, 1, 10, 10, true},
    {IDC_HOME_LINK, Kind::Static, "", 7, 128, 237, 8, false},
    {IDC_MAIL_LINK, Kind::Static, "", 7, 119, 237, 8, false},
};

} // namespace MainWindowTemplate
