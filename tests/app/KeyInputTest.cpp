// The key of a restart from the command line, read from standard input.
#include "app/KeyInput.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

struct Row {
    const char* what;
    std::string input;
    bool closed;                    // the writing end is closed after the input
    std::optional<std::string> key; // what is read
    std::string left;               // what stays in the pipe for others
};

const std::vector<Row> kRows = {
    {"a line", "office-key-42\n", true, "office-key-42", ""},
    {"a line typed on Windows", "office-key-42\r\n", true, "office-key-42", ""},
    {"no line feed before the end", "office-key-42", true, "office-key-42", ""},
    {"nothing at all", "", true, "", ""},
    {"an empty line", "\n", true, "", ""},
    {"blanks and quotes stay", " a \"b\" %c \n", true, " a \"b\" %c ", ""},
    {"only the first line is taken", "first\nsecond\n", true, "first", "second\n"},
    {"a line feed ends it even while the input stays open", "open-key\n", false, "open-key", ""},
    {"the longest input", std::string(kMaxKeyInput, 'k'), true, std::string(kMaxKeyInput, 'k'), ""},
    {"longer than any key", std::string(kMaxKeyInput + 1, 'k'), true, std::nullopt, ""},
};

TEST(KeyInput, ReadsOneLineFromThePipe) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], row.input.data(), row.input.size()), static_cast<ssize_t>(row.input.size()));
        if (row.closed)
            close(ends[1]);
        const std::optional<std::string> key = ReadKeyFromInput(ends[0], "never shown: not a terminal");
        EXPECT_EQ(key, row.key);
        if (!row.closed)
            close(ends[1]);
        std::string left(64, '\0');
        const ssize_t got = read(ends[0], left.data(), left.size());
        left.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        if (row.key) {
            EXPECT_EQ(left, row.left);
        }
        close(ends[0]);
    }
}

TEST(KeyInput, UnreadableInputGivesNone) {
    EXPECT_EQ(ReadKeyFromInput(-1, ""), std::nullopt);
}

} // namespace
