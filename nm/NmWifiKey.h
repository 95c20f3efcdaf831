#pragma once

#include "nm/NmClient.h"
#include "nm/NmEnums.h"
#include "nm/NmSnapshot.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// Which key a Wi-Fi network takes and whether a given key fits: the rules netsh
// applies when it saves a key, which the command line applies too before a restart
// takes the Wi-Fi down, so that both turn away exactly the same keys.
namespace nm {

// The kinds of security a Wi-Fi connection can have, as far as its key goes.
enum class WifiSecurity { Open, Owe, Wep, Psk, Sae, Enterprise, Unknown };

WifiSecurity SecurityOf(KeyMgmt keyMgmt);
// The security the access points in reach with the SSID announce; none when no access
// point in reach broadcasts it.
std::optional<WifiSecurity> SecurityInReach(const CNmSnapshot& snapshot, const QByteArray& ssid);
// The security a new connection for the SSID takes: as in reach, or WPA-PSK, the usual
// case, when nothing in reach has the SSID.
WifiSecurity NewConnectionSecurity(const CNmSnapshot& snapshot, const QByteArray& ssid);

// How an SSID is named in messages and in a new connection's id: its bytes as text,
// where they are not valid UTF-8 with the replacement character.
QString SsidName(const QByteArray& ssid);
// A name in double quotes, as the messages quote it.
QString Quoted(const QString& name);

// A problem with using `key` on a network of this kind, in the user's terms; none
// when the key fits. An open network takes only the empty key.
std::optional<QString> KeyProblem(WifiSecurity security, const QString& ssid, const std::string& key);

struct SavedWifi {
    QString path; // empty: no saved connection for the SSID
    NmSettings settings;
};
// The saved Wi-Fi connection for the SSID: among those with its bytes the most
// recently connected, then the one whose id is the SSID. A connection whose id is the
// SSID but whose SSID is another never counts, nor one the caller may not read. None
// when the list cannot be read.
std::optional<SavedWifi> FindSavedWifi(const CNmClient& client, const QByteArray& ssid);

// What saving `key` for the SSID would refuse, in the words netsh would use, changing
// nothing: by the saved connection's security, or else by what is in reach. None when
// the key fits, and when NetworkManager cannot be read (saving it then says what went
// wrong).
std::optional<QString> KeyProblemFor(const CNmClient& client, const QByteArray& ssid, const std::string& key);

} // namespace nm
