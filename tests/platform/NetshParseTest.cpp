#include "platform/netshell/AdapterName.h"
#include "platform/netshell/NetshRequest.h"

#include <gtest/gtest.h>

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
    const NetshRequest connect = ParseNetsh({"wlan", "connect", "Name=\xe5\xae\xb6 net"});
    ASSERT_TRUE(std::holds_alternative<NetshConnect>(connect));
    EXPECT_EQ(std::get<NetshConnect>(connect).ssid, QString::fromUtf8("\xe5\xae\xb6 net"));
}

} // namespace
