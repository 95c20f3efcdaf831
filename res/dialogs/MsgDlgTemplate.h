#pragma once

#include "res/dialogs/DialogTemplate.h"

#include <array>

// Dialog template 300: the confirmation asked before the Wi-Fi restart.
namespace MsgDlgTemplate {

constexpr int kTemplateId = 300;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdMessage = 1011;
constexpr int kIconCancel = 301;
constexpr int kIconOk = 302;

constexpr const char* kCaption = "WiFiの再起動を試みますか？";
// Size of the client area; the dialog is centred over its owner.
constexpr QRect kRect(0, 0, 316, 202);
// The 8-point "MS Shell Dlg" dialog font: 6 x 13 pixels per 4 x 8 dialog units.
constexpr const char* kFontFace = "MS Shell Dlg";
constexpr int kFontPoints = 8;
constexpr DialogBaseUnits kBaseUnits{6, 13};

// Cancel, not OK, is the default button: a stray Enter must not restart anything.
constexpr std::array<DialogControlTemplate, 3> kControls{{
    {kIdOk, "button", "OK", QRect(76, 170, 80, 25), false, true},
    {kIdCancel, "button", "キャンセル", QRect(160, 170, 80, 25), true, true},
    {kIdMessage, "static", "", QRect(7, 7, 302, 150), false, false},
}};

} // namespace MsgDlgTemplate
