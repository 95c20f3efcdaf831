#pragma once

#include <QEvent>

// Posted by the drop-down list to its combo when the list has lost the keyboard
// focus. Posting (not sending) makes the close run only after the focus change
// that caused it has been handled completely.
inline constexpr QEvent::Type UWM_DROPLIST_CLOSED = static_cast<QEvent::Type>(QEvent::User + 56); // 1056
