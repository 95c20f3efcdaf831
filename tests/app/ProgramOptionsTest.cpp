// The command line as the program reads it, before any application object exists.
#include "app/ProgramOptions.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

namespace {

using Mode = ProgramOptions::Mode;

struct Row {
    const char* what;
    std::vector<std::string> arguments;
    Mode mode;
    std::string ssid;        // Restart: the bytes handed on
    bool keyFromInput;       // Restart
    const char* mistakePart; // Mistake: what the one line says
};

const std::string k32(32, 'S');
const std::string k33(33, 'S');

const std::vector<Row> kRows = {
    {"no arguments: the window", {}, Mode::Window, "", false, nullptr},
    {"help", {"--help"}, Mode::Help, "", false, nullptr},
    {"help, short", {"-h"}, Mode::Help, "", false, nullptr},
    {"help wins over a restart", {"--restart", "Home", "--help"}, Mode::Help, "", false, nullptr},
    {"version", {"--version"}, Mode::Version, "", false, nullptr},
    {"version, short", {"-V"}, Mode::Version, "", false, nullptr},
    {"restart", {"--restart", "Home"}, Mode::Restart, "Home", false, nullptr},
    {"restart with =", {"--restart=Home Net"}, Mode::Restart, "Home Net", false, nullptr},
    {"restart with the key on standard input",
     {"--key-stdin", "--restart", "Home"},
     Mode::Restart,
     "Home",
     true,
     nullptr},
    {"an SSID that looks like an option",
     {"--restart", "--key-stdin"},
     Mode::Restart,
     "--key-stdin",
     false,
     nullptr},
    {"bytes that are not UTF-8 stay bytes",
     {"--restart", "Caf\xE9"},
     Mode::Restart,
     "Caf\xE9",
     false,
     nullptr},
    {"the same after =", {"--restart=Caf\xE9"}, Mode::Restart, "Caf\xE9", false, nullptr},
    {"Japanese", {"--restart", "ホームネット"}, Mode::Restart, "ホームネット", false, nullptr},
    {"32 bytes", {"--restart", k32}, Mode::Restart, k32, false, nullptr},
    {"hexadecimal, with a zero byte",
     {"--ssid-hex", "41004243"},
     Mode::Restart,
     std::string("A\0BC", 4),
     false,
     nullptr},
    {"hexadecimal in either case",
     {"--ssid-hex=436166E9", "--key-stdin"},
     Mode::Restart,
     "Caf\xE9",
     true,
     nullptr},

    {"an unknown option is named", {"--frobnicate"}, Mode::Mistake, "", false, "'frobnicate'"},
    {"an unknown short option is named", {"-x"}, Mode::Mistake, "", false, "'x'"},
    {"a Qt option is not ours", {"-platform", "xcb"}, Mode::Mistake, "", false, "Unknown option"},
    {"a missing SSID", {"--restart"}, Mode::Mistake, "", false, "--restart"},
    {"an argument that is no option", {"Home"}, Mode::Mistake, "", false, "'Home'"},
    {"33 bytes", {"--restart", k33}, Mode::Mistake, "", false, "33 bytes"},
    {"33 bytes as hexadecimal", {"--ssid-hex", std::string(66, 'a')}, Mode::Mistake, "", false, "33 bytes"},
    {"33 bytes, counted as bytes",
     {"--restart", "ホームネットホームネットxxx"},
     Mode::Mistake,
     "",
     false,
     "39 bytes"},
    {"an empty SSID", {"--restart", ""}, Mode::Mistake, "", false, "empty"},
    {"half a byte of hexadecimal", {"--ssid-hex", "410"}, Mode::Mistake, "", false, "two hexadecimal digits"},
    {"not hexadecimal", {"--ssid-hex", "4g"}, Mode::Mistake, "", false, "two hexadecimal digits"},
    {"no hexadecimal", {"--ssid-hex", ""}, Mode::Mistake, "", false, "two hexadecimal digits"},
    {"the SSID twice", {"--restart", "A", "--ssid-hex", "41"}, Mode::Mistake, "", false, "once"},
    {"the same option twice",
     {"--restart", "A", "--restart", "B"},
     Mode::Mistake,
     "",
     false,
     "more than once"},
    {"a key but no restart", {"--key-stdin"}, Mode::Mistake, "", false, "--key-stdin"},
    {"a key on the command line is no option",
     {"--restart", "A", "--key", "secret"},
     Mode::Mistake,
     "",
     false,
     "'key'"},
};

TEST(ProgramOptions, ReadsTheCommandLine) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        const ProgramOptions options = ProgramOptions::Parse(row.arguments);
        EXPECT_EQ(options.mode, row.mode) << options.mistake.toStdString();
        if (row.mode == Mode::Restart) {
            EXPECT_EQ(options.ssid, row.ssid);
            EXPECT_EQ(options.keyFromStandardInput, row.keyFromInput);
        }
        if (row.mistakePart) {
            EXPECT_TRUE(options.mistake.contains(QString::fromUtf8(row.mistakePart)))
                << options.mistake.toStdString();
            // One line: the usage line follows it.
            EXPECT_FALSE(options.mistake.contains(u'\n'));
        }
    }
}

// What the parser accepts, the help and the manual page all name, with every exit status.
TEST(ProgramOptions, HelpAndManualPageNameEveryOptionAndStatus) {
    QFile page(QStringLiteral(MANUAL_PAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll());
    const QString help = HelpText();
    for (const char* option : {"--restart", "--ssid-hex", "--key-stdin", "--help", "--version"}) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
        EXPECT_TRUE(UsageLine().contains(QLatin1String(option))) << option;
        // groff wants the dashes of an option escaped.
        EXPECT_TRUE(
            manual.contains(QString::fromLatin1(option).replace(QLatin1String("-"), QLatin1String("\\-"))))
            << option;
    }
    for (const int status : {kExitBack, kExitNotBack, kExitBadInput, kExitBusy, kExitRefused}) {
        EXPECT_TRUE(help.contains(QStringLiteral("\n  %1  ").arg(status))) << status;
        EXPECT_TRUE(manual.contains(QStringLiteral("\n.B %1\n").arg(status))) << status;
    }
    EXPECT_TRUE(help.startsWith(UsageLine() + u'\n'));
}

} // namespace
