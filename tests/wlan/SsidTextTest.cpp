#include "wlan/SsidText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

TEST(SsidText, PrintableUtf8StaysAndEveryOtherByteIsEscaped) {
    using namespace std::string_literals;
    const EscapeCase cases[] = {
        {"plain", "Home", "Home"},
        {"blanks and punctuation", "Tom&Jerry 100%", "Tom&Jerry 100%"},
        {"Japanese", "\xe3\x83\x9b\xe3\x83\xbc\xe3\x83\xa0", "\xe3\x83\x9b\xe3\x83\xbc\xe3\x83\xa0"},
        {"Latin-1, not UTF-8", "Caf\xe9", "Caf\\xE9"},
        {"zero byte", "A\0BC"s, "A\\x00BC"},
        {"leading zero byte", "\0\0"s, "\\x00\\x00"},
        {"line feed, carriage return, tab", "a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
        {"a forged log entry", "x\n2026-12-16.05:00:00  [ERROR]: y", "x\\x0A2026-12-16.05:00:00  [ERROR]: y"},
        {"other C0 bytes and DEL", "\x01\x1b[31m\x7f", "\\x01\\x1B[31m\\x7F"},
        {"C1 control in UTF-8", "a\xc2\x85z", "a\\xC2\\x85z"},
        {"right-to-left override",
         "a\xe2\x80\xae"
         "b",
         "a\\xE2\\x80\\xAEb"},
        {"overlong form", "\xc0\xaf", "\\xC0\\xAF"},
        {"surrogate in UTF-8", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"cut-off sequence", "ab\xe3\x83", "ab\\xE3\\x83"},
        {"lone continuation bytes", "\x80\xbf", "\\x80\\xBF"},
        {"emoji", "\xf0\x9f\x93\xb6", "\xf0\x9f\x93\xb6"},
        {"empty", "", ""},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(EscapeSsid(c.bytes), c.shown) << c.name;
}

} // namespace
