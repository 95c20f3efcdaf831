#pragma once

#include "nm/NmSnapshot.h"

#include <QString>

// The adapter's vendor and model from the system's hardware database, as udev knows
// them for the interface; without them, NetworkManager's driver name and the
// interface name, e.g. "iwlwifi (wlan0)".
QString InterfaceDescription(const NmWifiDevice& device);
