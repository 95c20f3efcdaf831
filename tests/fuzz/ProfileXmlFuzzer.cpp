// ParseProfileXml on any text: no crash, and what it returns is cut from the text.
#include "tests/fuzz/FuzzCheck.h"
#include "wlan/ProfileXml.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const ProfileXmlValues values = ParseProfileXml(xml);

    if (!values.ssidName.empty())
        FUZZ_CHECK(xml.find("<name>" + values.ssidName + "</name>") != std::string::npos);
    if (values.keyMaterial) {
        FUZZ_CHECK(xml.find("<keyMaterial>" + *values.keyMaterial + "</keyMaterial>") != std::string::npos);
        FUZZ_CHECK(MaskKey(*values.keyMaterial) == std::string(values.keyMaterial->size(), '*'));
    }
    // A key is only ever taken from a profile whose SSID element was found.
    if (values.keyMaterial)
        FUZZ_CHECK(xml.find("<SSID>") != std::string::npos && xml.find("</SSID>") != std::string::npos);
    return 0;
}
