#include "standins/AdapterName.h"
#include "standins/NetshRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Arguments = std::vector<std::string>;

TEST(AdapterName, WindowsNamesAndKernelNames) {
    const QStringList devices = {"wlp2s0", "wlan1", "Wi-Fi"};
    struct Case {
        const char* name;
        std::optional<qsizetype> index;
    } cases[] = {
        {"Wi-Fi", 0},
        {"wi-fi", 0},
        {"WI-FI 2", 1},
        {"Wi-Fi 3", 2},
        {"Wi-Fi 4", std::nullopt},
        {"Wi-Fi 1", std::nullopt},
        {"Wi-Fi 02", std::nullopt},
        {"wlan1", 1},
        {"WLAN1", std::nullopt},
        {"", std::nullopt},
        {"Wi-Fi2", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAdapter(c.name, devices), c.index) << c.name;
    EXPECT_EQ(FindAdapter("Wi-Fi", {}), std::nullopt);
}

TEST(NetshRequest, ParsesTheCommandsTheRestartUses) {
    const auto adapter = [](const Arguments& arguments) {
        const NetshRequest request = ParseNetsh(arguments);
        const auto* set = std::get_if<NetshSetAdapter>(&request);
        return set ? set->adapter + (set->enable ? " on" : " off") : QString("refused");
    };
    struct Case {
        Arguments arguments;
        QString expected;
    } cases[] = {
        {{"interface", "set", "interface", "name=Wi-Fi", "admin=disabled"}, "Wi-Fi off"},
        {{"interface", "set", "interface", "name=Wi-Fi", "admin=enabled"}, "Wi-Fi on"},
        {{"interface", "set", "interface", "Wi-Fi", "disable"}, "Wi-Fi off"},
        {{"interface", "set", "interface", "Wi-Fi", "enabled"}, "Wi-Fi on"},
        {{"Interface", "SET", "interface", "NAME=Wi-Fi 2", "Admin=ENABLE"}, "Wi-Fi 2 on"},
        {{"interface", "set", "interface", "admin=disabled", "wlan0"}, "wlan0 off"},
        {{"interface", "set", "interface", "Wi-Fi", "maybe"}, "refused"},
        {{"interface", "set", "interface", "Wi-Fi"}, "refused"},
        {{"interface", "set", "interface", "name=a", "name=b", "enabled"}, "refused"},
        {{"interface", "set", "interface", "Wi-Fi", "enabled", "extra"}, "refused"},
        {{"interface", "set", "interface", "name=Wi-Fi", "connect=connected", "enabled"}, "refused"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adapter(c.arguments), c.expected) << c.arguments.back();

    EXPECT_TRUE(std::holds_alternative<NetshDisconnect>(ParseNetsh({"WLAN", "Disconnect"})));
    EXPECT_TRUE(std::holds_alternative<NetshRefusal>(ParseNetsh({"wlan", "disconnect", "interface=x"})));
    EXPECT_TRUE(std::holds_alternative<NetshRefusal>(ParseNetsh({"wlan", "show", "profiles"})));
    EXPECT_TRUE(std::holds_alternative<NetshRefusal>(ParseNetsh({})));

    // Values are taken whole after the first '=', whatever they hold.
    const NetshRequest setKey = ParseNetsh({"wlan", "set", "profileparameter", "name=My \"Net\" = 100%",
                                            "KEYMATERIAL=k=e y\\", "connectionmode=AUTO"});
    const auto* key = std::get_if<NetshSetProfileKey>(&setKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ssid, "My \"Net\" = 100%");
    EXPECT_EQ(key->key, "k=e y\\");
    const NetshRequest emptyKey = ParseNetsh({"wlan", "set", "profileparameter", "name=", "keyMaterial="});
    ASSERT_TRUE(std::holds_alternative<NetshSetProfileKey>(emptyKey));
    EXPECT_EQ(std::get<NetshSetProfileKey>(emptyKey).key, "");
    for (const Arguments& refused : {
             Arguments{"wlan", "set", "profileparameter", "keyMaterial=k"},
             Arguments{"wlan", "set", "profileparameter", "name=n"},
             Arguments{"wlan", "set", "profileparameter", "name=n", "keyMaterial=k", "connectionmode=manual"},
             Arguments{"wlan", "set", "profileparameter", "name=n", "keyMaterial=\xff"},
             Arguments{"wlan", "connect", "ssid=n"},
             Arguments{"wlan", "connect", "name=n", "keyMaterial=k"},
         })
        EXPECT_TRUE(std::holds_alternative<NetshRefusal>(ParseNetsh(refused))) << refused.back();
    // "*" leaves the key to standard input; anything longer is the key itself.
    const NetshRequest fromInput = ParseNetsh({"wlan", "set", "profileparameter", "name=n", "keyMaterial=*"});
    ASSERT_TRUE(std::holds_alternative<NetshSetProfileKey>(fromInput));
    EXPECT_TRUE(std::get<NetshSetProfileKey>(fromInput).keyOnInput);
    EXPECT_EQ(std::get<NetshSetProfileKey>(fromInput).key, "");
    const NetshRequest starred = ParseNetsh({"wlan", "set", "profileparameter", "name=n", "keyMaterial=**"});
    ASSERT_TRUE(std::holds_alternative<NetshSetProfileKey>(starred));
    EXPECT_FALSE(std::get<NetshSetProfileKey>(starred).keyOnInput);
    EXPECT_EQ(std::get<NetshSetProfileKey>(starred).key, "**");

    const NetshRequest connect = ParseNetsh({"wlan", "connect", "Name=\xe5\xae\xb6 net"});
    ASSERT_TRUE(std::holds_alternative<NetshConnect>(connect));
    EXPECT_EQ(std::get<NetshConnect>(connect).ssid, QByteArray("\xe5\xae\xb6 net"));
}

// The network is named by its SSID's bytes: name= takes them as they come,
// ssidhex= as hexadecimal digits for those a command line cannot hold.
TEST(NetshRequest, NamesTheNetworkByItsSsidBytes) {
    const auto ssid = [](const Arguments& arguments) -> std::optional<QByteArray> {
        const NetshRequest request = ParseNetsh(arguments);
        if (const auto* connect = std::get_if<NetshConnect>(&request))
            return connect->ssid;
        if (const auto* set = std::get_if<NetshSetProfileKey>(&request))
            return set->ssid;
        return std::nullopt;
    };
    struct Case {
        Arguments arguments;
        std::optional<QByteArray> expected;
    } cases[] = {
        {{"wlan", "connect", "name=Caf\xe9"}, QByteArray("Caf\xe9")},
        {{"wlan", "connect", "name=two\nlines"}, QByteArray("two\nlines")},
        {{"wlan", "connect", "ssidhex=41004243"}, QByteArray("A\0BC", 4)},
        {{"wlan", "connect", "SSIDHEX=436166e9"}, QByteArray("Caf\xe9")},
        {{"wlan", "set", "profileparameter", "ssidhex=00", "keyMaterial=*"}, QByteArray(1, '\0')},
        {{"wlan", "connect", "ssidhex=4"}, std::nullopt},
        {{"wlan", "connect", "ssidhex=zz"}, std::nullopt},
        {{"wlan", "connect", "ssidhex="}, std::nullopt},
        {{"wlan", "connect", "name=a", "ssidhex=61"}, std::nullopt},
        {{"wlan", "connect"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ssid(c.arguments), c.expected) << c.arguments.back();
}

// The key as netsh reads it from standard input for keyMaterial=*.
TEST(NetshRequest, ReadsTheKeyFromInputExactly) {
    std::string longest(kLongestKeyInput, 'x');
    for (size_t i = 0; i < longest.size(); ++i)
        longest[i] = static_cast<char>('!' + i % 90);
    struct Case {
        std::string input;
        bool accepted;
    } cases[] = {
        {"plain", true},
        {"trailing newline kept\n", true},
        {"  blanks \" \\ % ; $(x) `y`\r\n\n", true},
        {"", true}, // an empty key, as keyMaterial="" gives
        {"\xe3\x83\x91\xe3\x82\xb9", true},
        {longest, true},
        {longest + "y", false},
        {std::string(4 * 1024 * 1024, 'z'), false},
        {"bad \xff byte", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 40));
        const int fd = memfd_create("key", MFD_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        NetshRequest request = ParseNetsh({"wlan", "set", "profileparameter", "name=n", "keyMaterial=*"});
        ReadKeyFromInput(request, fd);
        close(fd);
        const auto* set = std::get_if<NetshSetProfileKey>(&request);
        ASSERT_EQ(set != nullptr, c.accepted);
        if (set) {
            EXPECT_EQ(set->key, c.input);
            EXPECT_EQ(set->ssid, "n");
        }
    }
    // A key given on the command line is not replaced by whatever waits on the input.
    const int fd = memfd_create("key", MFD_CLOEXEC);
    ASSERT_EQ(write(fd, "other", 5), 5);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    NetshRequest literal = ParseNetsh({"wlan", "set", "profileparameter", "name=n", "keyMaterial=typed"});
    ReadKeyFromInput(literal, fd);
    close(fd);
    ASSERT_TRUE(std::holds_alternative<NetshSetProfileKey>(literal));
    EXPECT_EQ(std::get<NetshSetProfileKey>(literal).key, "typed");
    // Input that cannot be read is refused, not taken as an empty key.
    NetshRequest unreadable = ParseNetsh({"wlan", "set", "profileparameter", "name=n", "keyMaterial=*"});
    ReadKeyFromInput(unreadable, -1);
    EXPECT_TRUE(std::holds_alternative<NetshRefusal>(unreadable));
}

// Input that does not end by the deadline is refused, whatever came before, rather
// than waited for without end.
TEST(NetshRequest, RefusesAKeyWhoseInputDoesNotEndInTime) {
    for (const std::string& start : {std::string(), std::string("partial-key")}) {
        SCOPED_TRACE(start);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(write(ends[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
        NetshRequest request = ParseNetsh({"wlan", "set", "profileparameter", "name=n", "keyMaterial=*"});
        const auto started = std::chrono::steady_clock::now();
        ReadKeyFromInput(request, ends[0], std::chrono::milliseconds(300));
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
        close(ends[0]);
        close(ends[1]);
        ASSERT_TRUE(std::holds_alternative<NetshRefusal>(request));
        EXPECT_EQ(std::get<NetshRefusal>(request).reason, "the key on standard input did not end in time");
    }
}

} // namespace
