#pragma once

// Maps the Windows Japanese faces the dialogs name ("メイリオ", "MS UI Gothic",
// "MS Shell Dlg", "MS Sans Serif") to the installed Noto CJK fonts. Safe to call
// more than once; only the first call registers.
void InstallFontSubstitutes();
