#pragma once

#include <QDBusObjectPath>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// NetworkManager's D-Bus names and the container types of its replies.
namespace nm {
inline const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString kRootPath = QStringLiteral("/org/freedesktop");
inline const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString kSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString kConnectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
inline const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
inline const QString kAccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
inline const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
inline const QString kObjectManagerInterface = QStringLiteral("org.freedesktop.DBus.ObjectManager");
inline const QString kWirelessSetting = QStringLiteral("802-11-wireless");
inline const QString kSecuritySetting = QStringLiteral("802-11-wireless-security");

constexpr uint kDeviceTypeWifi = 2;

// How many objects of one kind are read at most. No machine has more; a NetworkManager
// listing more is broken or hostile, and reading them all would hold the window for
// minutes.
constexpr qsizetype kMaxDevices = 256;
// Access points or saved connections, each.
constexpr qsizetype kMaxObjects = 4096;

// NM80211ApFlags and NM80211ApSecurityFlags.
constexpr uint kApFlagPrivacy = 0x1;
constexpr uint kApSecPairWep40 = 0x1;
constexpr uint kApSecPairWep104 = 0x2;
constexpr uint kApSecPairTkip = 0x4;
constexpr uint kApSecPairCcmp = 0x8;
constexpr uint kApSecKeyMgmtPsk = 0x100;
constexpr uint kApSecKeyMgmt8021x = 0x200;
constexpr uint kApSecKeyMgmtSae = 0x400;
constexpr uint kApSecKeyMgmtOwe = 0x800;
constexpr uint kApSecKeyMgmtOweTm = 0x1000;

// NM80211Mode.
constexpr uint kModeAdhoc = 1;
constexpr uint kModeInfrastructure = 2;
} // namespace nm

// interface name -> property name -> value
using NmInterfaceMap = QMap<QString, QVariantMap>;
// object path -> its interfaces (GetManagedObjects)
using NmManagedObjects = QMap<QDBusObjectPath, NmInterfaceMap>;
// setting name -> key -> value (GetSettings, GetSecrets, AddConnection, Update)
using NmSettings = QMap<QString, QVariantMap>;

Q_DECLARE_METATYPE(NmInterfaceMap)
Q_DECLARE_METATYPE(NmManagedObjects)

// Registers the types above with QtDBus; safe to call any number of times.
void RegisterNmDBusTypes();
