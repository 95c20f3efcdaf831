#pragma once

#include <QEvent>

// Posted by the drop-down list to its combo when the list has lost the keyboard
// focus. Posting (not sending) makes the close run only after the focus change
// that caused it has been handled completely. Registered, so that no other
// component's own event can share the number; 1056 is asked for and is what it
// gets unless something registered that number first.
inline const QEvent::Type UWM_DROPLIST_CLOSED = static_cast<QEvent::Type>(QEvent::registerEventType(1056));
