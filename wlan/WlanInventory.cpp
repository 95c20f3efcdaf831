#include "wlan/WlanInventory.h"

#include "base/EscapeText.h"
#include "base/Wipe.h"
#include "log/Log.h"
#include "log/LogFile.h"
#include "wlan/ProfileXml.h"
#include "wlan/ScanNotification.h"
#include "wlan/ScanWaiter.h"
#include "wlan/SurveyBound.h"
#include "wlan/WlanNameTables.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const char* const kSeparator = "---------------------------------";

std::string Narrow(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// The same for text that carries a key: the original and every buffer of the
// conversion are overwritten before they are freed, leaving the one copy returned.
std::string NarrowWiping(std::u16string& text) {
    QString wide = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    QByteArray utf8 = wide.toUtf8();
    std::string narrow(utf8.constData(), static_cast<size_t>(utf8.size()));
    explicit_bzero(wide.data(), static_cast<size_t>(wide.size()) * sizeof(QChar));
    explicit_bzero(utf8.data(), static_cast<size_t>(utf8.size()));
    explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    return narrow;
}

// Composes one line in the shared stream and logs it as one entry.
template <typename Compose> std::string LogComposedLine(Compose compose) {
    std::lock_guard<std::mutex> guard(g_logStreamLock);
    compose(g_logStream);
    g_logStream << std::endl;
    return FlushLogStream();
}

std::string Hex(uint32_t value) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

} // namespace

CWlanInventory::CWlanInventory(IInventoryView& window) : m_window(window) {}

void CWlanInventory::ReportFailure(const char* call, uint32_t result) {
    LogError("%s failed with error\n", call);
    const std::string text = std::string(call) + " failed with error: " + std::to_string(result) + "\n";
    m_window.ShowWlanErrorBox(text);
    CLogFile::Instance().Error(text);
}

bool CWlanInventory::TakeWlanInventory() {
    const CSurveyBound survey(kSurveyLimit);
    uint32_t negotiatedVersion = 0;
    WlanHandle client = nullptr;
    // The handle stays open until the process ends.
    uint32_t result = WlanOpenHandle(2, nullptr, &negotiatedVersion, &client);
    if (result != kWlanSuccess) {
        ReportFailure("WlanOpenHandle", result);
        return false;
    }

    WlanInterfaceInfoList* interfaces = nullptr;
    result = WlanEnumInterfaces(client, nullptr, &interfaces);
    if (result != kWlanSuccess) {
        ReportFailure("WlanEnumInterfaces", result);
        return false;
    }

    LogComposedLine([&](std::ostream& line) { line << "Num Entries: " << interfaces->numberOfItems; });
    LogComposedLine([&](std::ostream& line) { line << "Current Index: " << interfaces->index; });

    for (uint32_t i = 0; i < interfaces->numberOfItems; ++i) {
        const WlanInterfaceInfo& info = interfaces->interfaceInfo[i];
        // One list per interface, in interface order, whatever its survey brings.
        m_window.GetNetworkLists().emplace_back();
        LogComposedLine([&](std::ostream& line) { line << "  Interface Index[" << i << "]:\t " << i; });

        if (LogInterfaceProfiles(client, info.interfaceGuid))
            LogComposedLine([&](std::ostream& line) {
                line << "  Keys not read[" << i
                     << "]: reading the saved keys needs an administrator's password";
            });

        char16_t guidText[64] = {};
        StringFromGUID2(info.interfaceGuid, guidText, 64);
        const std::string guid = QString::fromUtf16(guidText).toStdString();
        LogComposedLine([&](std::ostream& line) { line << "  InterfaceGUID[" << i << "]: " << guid; });

        // The description is the bus's text (driver, interface name, udev's model).
        const std::string description = EscapeText(Narrow(info.interfaceDescription));
        m_window.SetTitleText(description);
        LogComposedLine(
            [&](std::ostream& line) { line << "  Interface Description[" << i << "]: " << description; });
        LogComposedLine([&](std::ostream& line) {
            line << "  Interface State[" << i << "] " << InterfaceStateText(info.state);
        });
        if (info.state == kWlanInterfaceNotReady)
            m_window.NoteInterfaceNotReady();

        SurveyNetworks(client, info.interfaceGuid, m_window.GetNetworkLists().back());
    }

    uint32_t previousSource = 0;
    WlanRegisterNotification(client, kWlanNotificationSourceNone, true, nullptr, nullptr, nullptr,
                             &previousSource);
    WlanFreeMemory(interfaces);
    return true;
}

bool CWlanInventory::LogInterfaceProfiles(WlanHandle client, const WlanGuid& interfaceGuid) {
    WlanProfileInfoList* profiles = nullptr;
    if (WlanGetProfileList(client, &interfaceGuid, nullptr, &profiles) != kWlanSuccess)
        return false;
    bool keysWithheld = false;
    for (const WlanProfileInfo& profile : profiles->profileInfo) {
        WlanProfileXml* xml = nullptr;
        uint32_t flags = kWlanProfileGetPlaintextKey | kWlanProfileUser;
        uint32_t grantedAccess = 0x20001;
        // A profile that cannot be read (removed meanwhile) is passed over.
        if (WlanGetProfile(client, &interfaceGuid, profile.profileName.c_str(), nullptr, &xml, &flags,
                           &grantedAccess) != kWlanSuccess ||
            xml == nullptr)
            continue;
        // The key is fetched only to be masked; no copy of it outlives this step.
        std::string text = NarrowWiping(xml->xml);
        WlanFreeMemory(xml);
        ProfileXmlValues values = ParseProfileXml(text);
        WipeString(text);
        if (!values.keyMaterial)
            continue;
        keysWithheld = keysWithheld || grantedAccess == kWlanReadAccess;
        LogComposedLine([&](std::ostream& line) {
            line << "  SSID[" << EscapeText(values.ssidName) << "] = " << MaskKey(*values.keyMaterial);
        });
        WipeString(*values.keyMaterial);
    }
    WlanFreeMemory(profiles);
    return keysWithheld;
}

void CWlanInventory::WaitForScanEnd(const WlanGuid& interfaceGuid) {
    const auto start = std::chrono::steady_clock::now();
    std::chrono::milliseconds limit = kScanWaitLimit;
    CSurveyBound* survey = CSurveyBound::Current();
    bool cut = false;
    if (survey != nullptr) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(survey->Deadline() - start);
        if (left < limit) {
            limit = std::max(left, std::chrono::milliseconds(0));
            cut = true;
        }
    }
    const ScanWaitEnd end = CScanWaiter::Instance().Wait(interfaceGuid, limit);
    m_scanWaitTime += std::chrono::steady_clock::now() - start;
    if (end == ScanWaitEnd::ScanEnded)
        return;
    // The scan's end will not come, or no longer matters: stop waiting for it.
    g_bScanPending.store(false, std::memory_order_release);
    switch (end) {
    case ScanWaitEnd::ServiceLeft:
        CLogFile::Instance().Error("NetworkManager left the system bus while the scan was running; "
                                   "reading the last results\n");
        break;
    case ScanWaitEnd::InterfaceRemoved:
        CLogFile::Instance().Error("The interface disappeared while the scan was running; "
                                   "reading the last results\n");
        break;
    default:
        if (cut)
            survey->Reached();
        else
            CLogFile::Instance().Error(
                "The scan did not complete within 10 seconds; reading the last results\n");
        break;
    }
}

void CWlanInventory::SurveyNetworks(WlanHandle client, const WlanGuid& interfaceGuid,
                                    std::vector<NetworkRecord>& networks) {
    uint32_t previousSource = 0;
    WlanRegisterNotification(client, kWlanNotificationSourceAcm, false, OnWlanNotification, nullptr, nullptr,
                             &previousSource);
    g_bScanPending.store(true, std::memory_order_release);
    WlanScan(client, &interfaceGuid, nullptr, nullptr, nullptr);
    WaitForScanEnd(interfaceGuid);

    WlanAvailableNetworkList* list = nullptr;
    if (WlanGetAvailableNetworkList(client, &interfaceGuid, 0, nullptr, &list) != kWlanSuccess) {
        LogError("WlanGetAvailableNetworkList failed with error\n");
        CLogFile::Instance().Error("WlanGetAvailableNetworkList failed with error\n");
        return;
    }

    LogComposedLine([&](std::ostream& line) { line << "  Num Entries: " << list->numberOfItems; });
    LogComposedLine([&](std::ostream& line) { line << kSeparator; });
    for (uint32_t j = 0; j < list->numberOfItems; ++j)
        AddNetwork(j, list->network[j], networks);
    WlanFreeMemory(list);
}

void CWlanInventory::AddNetwork(uint32_t j, const WlanAvailableNetwork& network,
                                std::vector<NetworkRecord>& networks) {
    NetworkRecord record;
    auto logLine = [&record](auto compose) { record.details += LogComposedLine(compose); };

    // A connection's id is whatever its creator chose; the daemon takes a line feed in it.
    const std::string profileName = EscapeText(Narrow(network.profileName));
    logLine([&](std::ostream& line) { line << "  Profile Name[" << j << "]: " << profileName; });

    const bool hasRow = network.ssid.length != 0;
    std::string ssid;
    if (hasRow) {
        // Every byte of the SSID, zero bytes and all: the row, the confirmation's
        // lookup and the restart act on these, never on the text shown for them.
        const char* bytes = reinterpret_cast<const char*>(network.ssid.ssid.data());
        ssid.assign(bytes, std::min<size_t>(network.ssid.length, network.ssid.ssid.size()));
        m_window.InsertPickerItem(m_pickerRow, ssid.front() == '\0' ? "(null)" : EscapeText(ssid));
        m_window.SetPickerItemSsid(m_pickerRow, ssid);
        record.ssid = ssid;
    }
    logLine([&](std::ostream& line) { line << "  SSID[" << j << "]: " << EscapeText(ssid); });

    const NameTexts bssType = DescribeBssType(network.bssType);
    logLine([&](std::ostream& line) { line << "  BSS Network type[" << j << "]: " << bssType.log; });
    if (hasRow)
        m_window.SetPickerItemText(m_pickerRow, 1, bssType.picker);

    logLine(
        [&](std::ostream& line) { line << "  Number of BSSIDs[" << j << "]: " << network.numberOfBssids; });

    logLine([&](std::ostream& line) {
        line << "  Connectable[" << j << "]: ";
        if (network.networkConnectable)
            line << "Yes";
        else
            line << "No\n  Not connectable WLAN_REASON_CODE value[" << j
                 << "]: " << network.notConnectableReason;
    });

    logLine([&](std::ostream& line) {
        line << "  Number of PHY types supported[" << j << "]: " << network.numberOfPhyTypes;
    });

    const int quality = static_cast<int>(network.signalQuality);
    const int rssi = quality / 2 - 100;
    logLine([&](std::ostream& line) {
        line << "  Signal Quality[" << j << "]: " << network.signalQuality << "(RSSI: " << rssi << " dBm)";
    });
    if (hasRow) {
        char qualityText[16] = {};
        std::snprintf(qualityText, sizeof qualityText, "%d", quality);
        m_window.SetPickerItemText(m_pickerRow, 2, qualityText);
    }

    const char* security = network.securityEnabled ? "Yes" : "No";
    logLine([&](std::ostream& line) { line << "  Security Enabled[" << j << "]: " << security; });
    if (hasRow)
        m_window.SetPickerItemText(m_pickerRow, 3, security);

    const NameTexts auth = DescribeAuthAlgorithm(network.defaultAuthAlgorithm);
    if (hasRow)
        m_window.SetPickerItemText(m_pickerRow, 4, auth.picker);
    logLine([&](std::ostream& line) { line << "  Default AuthAlgorithm[" << j << "]: " << auth.log; });

    logLine([&](std::ostream& line) {
        line << "  Default CipherAlgorithm[" << j
             << "]: " << DescribeCipherAlgorithm(network.defaultCipherAlgorithm);
    });

    logLine([&](std::ostream& line) {
        line << "  Flags[" << j << "]: 0x" << Hex(network.flags);
        if (network.flags & kWlanAvailableNetworkConnected)
            line << " - Currently connected";
        if (network.flags & kWlanAvailableNetworkHasProfile)
            line << " - Has profile";
    });

    logLine([&](std::ostream& line) { line << kSeparator; });

    networks.push_back(std::move(record));
    if (hasRow)
        ++m_pickerRow;
}

bool TakeWlanInventory(IInventoryView& window) {
    return CWlanInventory(window).TakeWlanInventory();
}
