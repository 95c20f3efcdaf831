#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finds the Wi-Fi device an adapter name means, as an index into the Wi-Fi devices
// in NetworkManager's order: "Wi-Fi" is the first, "Wi-Fi 2" the second and so on,
// as Windows names its adapters (letter case ignored); a kernel interface name such
// as wlan0 is taken as well.
std::optional<qsizetype> FindAdapter(const QString& name, const QStringList& interfaceNames);
