#pragma once

#include <QtCore/qnamespace.h>

// The data a picker row and the combo's chosen entry carry besides their text.
// The owner's item data (Qt::UserRole) is the plain number the list operations
// set; the SSID's bytes are kept apart because the text shown for an SSID that is
// not valid UTF-8 is an escaped rendering, which cannot be turned back.
inline constexpr int kItemDataRole = Qt::UserRole;
inline constexpr int kSsidRole = Qt::UserRole + 1;
