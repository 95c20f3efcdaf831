#pragma once

#include <string>
#include <string_view>

// An SSID is up to 32 arbitrary bytes, broadcast by anyone in reach. Where it is
// shown or logged, printable UTF-8 (Japanese included) stays as it is and every
// other byte is written as \xNN (two upper-case hex digits): control bytes (line
// feed, carriage return, tab, the other C0 bytes, DEL), bytes that are not valid
// UTF-8, and characters that are not printable (C1 controls, format characters
// such as direction overrides). So a network's name can neither break a log line
// nor forge an entry, and distinct bytes never read alike by accident.
std::string EscapeSsid(std::string_view bytes);
