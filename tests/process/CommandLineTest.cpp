#include "process/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLine, SplitsLikeTheOriginalPlatform) {
    struct Case {
        const char* line;
        Arguments expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"cmd /c netsh wlan disconnect", {"cmd", "/c", "netsh", "wlan", "disconnect"}},
        {"  a\t\tb  ", {"a", "b"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(name="my net" x)", {"name=my net", "x"}},
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"(a\b\\c)", {R"(a\b\\c)"}},                // backslashes not before a quote are literal
        {R"(a\"b)", {R"(a"b)"}},                     // 1 backslash: literal quote
        {R"(a\\"b c")", {R"(a\b c)"}},               // 2: one backslash, the quote toggles
        {R"(a\\\"b)", {R"(a\"b)"}},                  // 3: one backslash and a literal quote
        {R"("a\\\\" b)", {R"(a\\)", "b"}},           // 4 before the closing quote
        {R"("say ""hi""" x)", {R"(say "hi")", "x"}}, // doubled quote inside a group
        {R"("unterminated group)", {"unterminated group"}},
        {"tab\"\t\"inside", {"tab\tinside"}},
        {"new\nline", {"new\nline"}}, // only blanks and tabs separate
        {"\xe6\x97\xa5\xe6\x9c\xac %PATH% ;$(x)", {"\xe6\x97\xa5\xe6\x9c\xac", "%PATH%", ";$(x)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.expected);
    }
}

TEST(CommandLine, QuotedArgumentsComeBackWhole) {
    const std::string hostile[] = {
        "",
        "plain",
        "two  blanks",
        R"(quote " inside)",
        R"("")",
        R"(ends in backslash\)",
        R"(ends in two\\)",
        R"(backslash before quote\")",
        R"(\\\"\\")",
        "100% %PATH% ; $(reboot) `id` & | < >",
        "line\nfeed\ttab",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xff",
        "Caf\xe9",
        "\x01\x1f\x7f\x80\xc2\x85\r\n",
        std::string(32, 'S'),
    };
    for (const std::string& argument : hostile) {
        SCOPED_TRACE(argument);
        const std::string line = "netsh name=" + QuoteArgument(argument) + " " + QuoteArgument(argument);
        const Arguments split = SplitCommandLine(line);
        ASSERT_EQ(split.size(), 3u);
        EXPECT_EQ(split[1], "name=" + argument);
        EXPECT_EQ(split[2], argument);
    }
}

} // namespace
