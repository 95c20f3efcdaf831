// NetworkManager's numbers and names as its API documents them (NMDeviceState,
// NMConnectivityState, the "key-mgmt" values of 802-11-wireless-security).
#include "nm/NmEnums.h"

#include <gtest/gtest.h>

namespace {

TEST(NmEnums, DeviceStatesHaveNetworkManagersNumbers) {
    using State = nm::DeviceState;
    const std::pair<State, uint> cases[] = {
        {State::Unknown, 0},  {State::Unmanaged, 10},   {State::Unavailable, 20}, {State::Disconnected, 30},
        {State::Prepare, 40}, {State::Config, 50},      {State::NeedAuth, 60},    {State::IpConfig, 70},
        {State::IpCheck, 80}, {State::Secondaries, 90}, {State::Activated, 100},  {State::Deactivating, 110},
        {State::Failed, 120},
    };
    for (const auto& [state, number] : cases)
        EXPECT_EQ(static_cast<uint>(state), number);
}

TEST(NmEnums, ConnectivityIsReadFromItsNumberAndNamedForTheLog) {
    const struct {
        uint number;
        nm::Connectivity connectivity;
        const char* name;
    } cases[] = {
        {0, nm::Connectivity::Unknown, "unknown"},
        {1, nm::Connectivity::None, "none"},
        {2, nm::Connectivity::Portal, "portal"},
        {3, nm::Connectivity::Limited, "limited"},
        {4, nm::Connectivity::Full, "full"},
        // A number NetworkManager does not define is no connectivity to rely on.
        {5, nm::Connectivity::Unknown, "unknown"},
        {0xFFFFFFFFu, nm::Connectivity::Unknown, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(nm::ConnectivityFromNumber(c.number), c.connectivity);
        EXPECT_STREQ(nm::ConnectivityName(nm::ConnectivityFromNumber(c.number)), c.name);
    }
}

TEST(NmEnums, KeyManagementValuesAreReadAndWrittenAlike) {
    const struct {
        const char* value;
        nm::KeyMgmt keyMgmt;
    } known[] = {
        {"none", nm::KeyMgmt::Wep},       {"ieee8021x", nm::KeyMgmt::Ieee8021x},
        {"wpa-psk", nm::KeyMgmt::WpaPsk}, {"sae", nm::KeyMgmt::Sae},
        {"wpa-eap", nm::KeyMgmt::WpaEap}, {"wpa-eap-suite-b-192", nm::KeyMgmt::WpaEapSuiteB192},
        {"owe", nm::KeyMgmt::Owe},
    };
    for (const auto& c : known) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(nm::ParseKeyMgmt(QString::fromLatin1(c.value)), c.keyMgmt);
        EXPECT_EQ(nm::KeyMgmtName(c.keyMgmt), QString::fromLatin1(c.value));
    }
    // No security setting at all is an open network; anything else is not guessed at.
    EXPECT_EQ(nm::ParseKeyMgmt(QString()), nm::KeyMgmt::NoSecurity);
    EXPECT_EQ(nm::ParseKeyMgmt(QStringLiteral("WPA-PSK")), nm::KeyMgmt::Unknown);
    EXPECT_EQ(nm::ParseKeyMgmt(QStringLiteral("wpa-none")), nm::KeyMgmt::Unknown);
    EXPECT_TRUE(nm::KeyMgmtName(nm::KeyMgmt::NoSecurity).isEmpty());
    EXPECT_TRUE(nm::KeyMgmtName(nm::KeyMgmt::Unknown).isEmpty());
}

} // namespace
