#pragma once

#include <optional>
#include <string>

// What the inventory takes from one stored profile's XML.
struct ProfileXmlValues {
    // The SSID element's own <name>, exactly as written (entities are not decoded).
    std::string ssidName;
    // The text between <keyMaterial> and </keyMaterial>; absent when the profile holds no key.
    std::optional<std::string> keyMaterial;
};

// Plain text searches for the first occurrence of each marker. A profile whose SSID
// markers or key markers are missing or out of order yields an empty name and no key,
// so nothing of it is logged; a profile without any <keyMaterial> keeps its name.
ProfileXmlValues ParseProfileXml(const std::string& xml);

// One asterisk for each character (byte) of the key: the only form a key may take in the log.
std::string MaskKey(const std::string& key);
