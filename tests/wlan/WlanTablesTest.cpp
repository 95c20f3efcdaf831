#include "nm/NmTypes.h"
#include "wlan/WlanNameTables.h"
#include "wlan/WlanNmMapping.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(WlanNameTables, InterfaceStates) {
    const std::pair<int32_t, std::string> cases[] = {
        {0, "Not ready"},
        {1, "Connected"},
        {2, "First node in a ad hoc network"},
        {3, "Disconnecting"},
        {4, "Not connected"},
        {5, "Attempting to associate with a network"},
        {6, "Auto configuration is discovering settings for the network\n"},
        {7, "In process of authenticating"},
        {9, "Unknown state 9"},
        {-1, "Unknown state -1"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(InterfaceStateText(state), text) << state;
}

TEST(WlanNameTables, BssTypesAndAuthAlgorithms) {
    struct Case {
        NameTexts (*describe)(int32_t);
        int32_t value;
        std::string picker;
        std::string log;
    } cases[] = {
        {DescribeBssType, 1, "Infrastructure", "Infrastructure (1)"},
        {DescribeBssType, 2, "Independent", "Independent (2)"},
        {DescribeBssType, 3, "Other", "Other (3)"},
        {DescribeBssType, -5, "Other", "Other (-5)"},
        {DescribeAuthAlgorithm, 1, "802.11 Open", "802.11 Open (1)"},
        {DescribeAuthAlgorithm, 2, "802.11 Shared", "802.11 Shared (2)"},
        {DescribeAuthAlgorithm, 3, "WPA", "WPA (3)"},
        {DescribeAuthAlgorithm, 4, "WPA-PSK", "WPA-PSK (4)"},
        {DescribeAuthAlgorithm, 5, "WPA-None", "WPA-None (5)"},
        {DescribeAuthAlgorithm, 6, "RSNA", "RSNA (6)"},
        {DescribeAuthAlgorithm, 7, "RSNA with PSK", "RSNA with PSK(7)"},
        {DescribeAuthAlgorithm, 0, "Other", "Other (0)"},
        {DescribeAuthAlgorithm, 9, "Other", "Other (9)"},
    };
    for (const Case& c : cases) {
        const NameTexts texts = c.describe(c.value);
        EXPECT_EQ(texts.picker, c.picker) << c.value;
        EXPECT_EQ(texts.log, c.log) << c.value;
    }
}

TEST(WlanNameTables, CipherAlgorithmsInLowerCaseHex) {
    const std::pair<int32_t, std::string> cases[] = {
        {0, "None (0x0)"},      {1, "WEP-40 (0x1)"},      {2, "TKIP (0x2)"},
        {3, "Other (0x3)"},     {4, "CCMP (0x4)"},        {5, "WEP-104 (0x5)"},
        {0x101, "WEP (0x101)"}, {0xabc, "Other (0xabc)"}, {-1, "Other (0xffffffff)"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DescribeCipherAlgorithm(value), text) << value;
}

TEST(WlanNmMapping, DeviceStatesBecomeInterfaceStates) {
    const std::pair<uint, int32_t> cases[] = {{0, 0},   {10, 0},  {20, 0},  {30, 4}, {40, 5},
                                              {50, 5},  {60, 7},  {70, 6},  {80, 6}, {90, 6},
                                              {100, 1}, {110, 3}, {120, 4}, {999, 0}};
    for (const auto& [nmState, state] : cases)
        EXPECT_EQ(InterfaceStateFromNm(static_cast<nm::DeviceState>(nmState)), state) << nmState;
}

TEST(WlanNmMapping, AccessPointFlagsBecomeSecurity) {
    using namespace nm;
    struct Case {
        const char* what;
        uint flags, wpa, rsn;
        bool enabled;
        int32_t auth, cipher;
    } cases[] = {
        {"open", 0, 0, 0, false, 1, 0},
        {"WEP", kApFlagPrivacy, 0, 0, true, 1, 0x101},
        {"WPA2 PSK CCMP", kApFlagPrivacy, 0, kApSecKeyMgmtPsk | kApSecPairCcmp, true, 7, 4},
        {"WPA2 PSK CCMP and TKIP", kApFlagPrivacy, 0, kApSecKeyMgmtPsk | kApSecPairCcmp | kApSecPairTkip,
         true, 7, 4},
        {"RSN before WPA", kApFlagPrivacy, kApSecKeyMgmtPsk | kApSecPairTkip,
         kApSecKeyMgmtPsk | kApSecPairCcmp, true, 7, 4},
        {"WPA2 enterprise", kApFlagPrivacy, 0, kApSecKeyMgmt8021x | kApSecPairCcmp, true, 6, 4},
        {"WPA3 SAE", kApFlagPrivacy, 0, kApSecKeyMgmtSae | kApSecPairCcmp, true, 9, 4},
        {"OWE", 0, 0, kApSecKeyMgmtOwe | kApSecPairCcmp, true, 10, 4},
        {"WPA PSK TKIP", kApFlagPrivacy, kApSecKeyMgmtPsk | kApSecPairTkip, 0, true, 4, 2},
        {"WPA enterprise WEP-104", kApFlagPrivacy, kApSecKeyMgmt8021x | kApSecPairWep104, 0, true, 3, 5},
        {"WPA PSK WEP-40", kApFlagPrivacy, kApSecKeyMgmtPsk | kApSecPairWep40, 0, true, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WlanSecurity security = SecurityFromNmFlags(c.flags, c.wpa, c.rsn);
        EXPECT_EQ(security.enabled, c.enabled);
        EXPECT_EQ(security.authAlgorithm, c.auth);
        EXPECT_EQ(security.cipherAlgorithm, c.cipher);
    }
}

TEST(WlanNmMapping, GuidIsStableAndRegistryFormed) {
    NmWifiDevice device;
    device.interfaceName = "wlan0";
    device.permHwAddress = "02:00:00:00:01:00";
    const WlanGuid guid = InterfaceGuidFor(device);
    EXPECT_EQ(guid, InterfaceGuidFor(device));
    NmWifiDevice other = device;
    other.permHwAddress.clear();
    EXPECT_FALSE(guid == InterfaceGuidFor(other));

    char16_t text[64] = {};
    ASSERT_EQ(StringFromGUID2(guid, text, 64), 39);
    const QString registry = QString::fromUtf16(text);
    EXPECT_EQ(registry.size(), 38);
    EXPECT_TRUE(
        QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-5[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$")
            .match(registry)
            .hasMatch())
        << registry.toStdString();
    EXPECT_EQ(StringFromGUID2(guid, text, 38), 0);
}
