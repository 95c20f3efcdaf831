#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>

// How long a person gets to type an administrator's password into polkit's dialog.
inline constexpr std::chrono::seconds kPasswordWait{120};

// How asking polkit for an action ended.
enum class NmAuthorization {
    Granted,   // allowed, at once or after an administrator's password
    Dismissed, // the person closed the password dialog, or the password was wrong
    NoAgent,   // a password was needed but nobody could be asked (no authentication agent)
    Refused,   // not allowed, whatever password
    TimedOut,  // nobody answered the dialog in time; the dialog was withdrawn
    Failed,    // polkit could not be asked
};

// Asks polkit itself, before NetworkManager does, whether this process may perform
// one of NetworkManager's actions, letting polkit ask the session's authentication
// agent for an administrator's password and waiting at most `limit` for the person.
//
// Why not leave the asking to NetworkManager: it asks polkit without a time limit and
// withdraws its question only when its own object goes away, so a dialog it raised
// stays on the screen after we have stopped waiting, and a password typed into it
// later does nothing. A question of our own is withdrawn when we cancel it at the
// limit, and by polkit when this process leaves the bus. polkit keeps a granted
// answer a while for this process where the action says so (NetworkManager's
// settings.modify.system does: auth_admin_keep), so NetworkManager's own checks of
// the calls that follow pass without a second dialog.
NmAuthorization AskPolkit(const QDBusConnection& bus, const QString& action, std::chrono::milliseconds limit);

// A few words for the log or a message: "granted", "dismissed", ...
const char* AuthorizationText(NmAuthorization result);
