#pragma once

#include <string>
#include <string_view>

// The one rule for a text that comes from outside (NetworkManager, a scan, the user)
// before it is logged or shown: an SSID is up to 32 arbitrary bytes broadcast by
// anyone in reach, and connection ids, interface names and descriptions are whatever
// the bus says. Printable UTF-8 (Japanese included) stays as it is; a backslash is
// written "\\"; every other byte as \xNN (two upper-case hex digits): control bytes
// (line feed, carriage return, tab, the other C0 bytes, DEL), bytes that are not
// valid UTF-8, and characters that are not printable or that break a line (C1
// controls, format characters such as direction overrides, the line and paragraph
// separators). So such a text can neither break a log line nor forge an entry, the
// result is always valid UTF-8 without a zero byte, and distinct texts never read
// alike: the byte E9 gives "\xE9", the four characters \xE9 typed as text "\\xE9".
std::string EscapeText(std::string_view bytes);
