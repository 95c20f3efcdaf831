#include "base/EscapeText.h"

#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct EscapeCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

TEST(EscapeText, PrintableUtf8StaysAndEveryOtherByteIsEscaped) {
    using namespace std::string_literals;
    const EscapeCase cases[] = {
        {"plain", "Home", "Home"},
        {"blanks and punctuation", "Tom&Jerry 100%", "Tom&Jerry 100%"},
        {"Japanese", "\xe3\x83\x9b\xe3\x83\xbc\xe3\x83\xa0", "\xe3\x83\x9b\xe3\x83\xbc\xe3\x83\xa0"},
        {"Latin-1, not UTF-8", "Caf\xe9", "Caf\\xE9"},
        {"the same typed as text", "Caf\\xE9", "Caf\\\\xE9"},
        {"backslashes", "a\\b\\\\", "a\\\\b\\\\\\\\"},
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
        {"line and paragraph separators", "a\xe2\x80\xa8z\xe2\x80\xa9", "a\\xE2\\x80\\xA8z\\xE2\\x80\\xA9"},
        {"private use", "\xee\x80\x80", "\\xEE\\x80\\x80"},
        {"overlong form", "\xc0\xaf", "\\xC0\\xAF"},
        {"surrogate in UTF-8", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"cut-off sequence", "ab\xe3\x83", "ab\\xE3\\x83"},
        {"lone continuation bytes", "\x80\xbf", "\\x80\\xBF"},
        {"emoji", "\xf0\x9f\x93\xb6", "\xf0\x9f\x93\xb6"},
        {"empty", "", ""},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(EscapeText(c.bytes), c.shown) << c.name;
}

// Whatever comes in, what goes out is one line of valid UTF-8 without a zero byte,
// and different inputs never give the same text: every byte value, alone and
// between letters, every pair of a backslash with another byte, and the four
// characters that spell the byte's escape ("\xE9" typed against the byte E9).
TEST(EscapeText, EveryByteGivesOneValidLineAndNoTwoInputsReadAlike) {
    std::map<std::string, std::string> seen;
    auto check = [&](const std::string& bytes) {
        const std::string shown = EscapeText(bytes);
        EXPECT_EQ(QString::fromUtf8(shown).toUtf8().toStdString(), shown) << "not UTF-8 for " << bytes;
        EXPECT_EQ(shown.find_first_of(std::string("\n\r\0", 3)), std::string::npos) << shown;
        const auto [where, added] = seen.emplace(shown, bytes);
        EXPECT_TRUE(added || where->second == bytes) << shown;
    };
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        check(byte);
        check("a" + byte + "z");
        check("\\" + byte);
        check(byte + "\\");
        check("\\x" + byte);
        check(QString::asprintf("\\x%02X", b).toStdString());
    }
}

} // namespace
