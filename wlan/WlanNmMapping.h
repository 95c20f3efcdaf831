#pragma once

// How NetworkManager's view of Wi-Fi becomes the inventory's view: interface states,
// GUIDs, and access points grouped into available networks. Pure functions over a
// snapshot, so they run without a bus.

#include "nm/NmSnapshot.h"
#include "wlan/WlanApi.h"

#include <vector>

int32_t InterfaceStateFromNm(nm::DeviceState deviceState);
int32_t BssTypeFromNmMode(uint mode);

struct WlanSecurity {
    bool enabled = false;
    int32_t authAlgorithm = kDot11AuthOpen;
    int32_t cipherAlgorithm = kDot11CipherNone;
};
WlanSecurity SecurityFromNmFlags(uint flags, uint wpaFlags, uint rsnFlags);

// A name-based UUID of the permanent hardware address (the interface name where there
// is none): the same interface has the same GUID in every run.
WlanGuid InterfaceGuidFor(const NmWifiDevice& device);

// The device's access points grouped by SSID bytes, BSS type and security, in order of
// first appearance; per group one entry for each matching saved connection, then one
// entry without profile.
std::vector<WlanAvailableNetwork> AvailableNetworksOf(const CNmSnapshot& snapshot,
                                                      const NmWifiDevice& device);
