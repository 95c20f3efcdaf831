#include "wlan/WlanApi.h"

#include "wlan/WlanClient.h"
#include "wlan/WlanReasonCodes.h"

#include <algorithm>
#include <cstdio>

uint32_t WlanOpenHandle(uint32_t clientVersion, void* reserved, uint32_t* negotiatedVersion,
                        WlanHandle* clientHandle) {
    if (clientVersion < 1 || clientVersion > 2 || reserved != nullptr || clientHandle == nullptr)
        return kWlanErrorInvalidParameter;
    const uint32_t result = CWlanClient::Open(clientHandle);
    if (result == kWlanSuccess && negotiatedVersion != nullptr)
        *negotiatedVersion = 2;
    return result;
}

uint32_t WlanEnumInterfaces(WlanHandle client, void* reserved, WlanInterfaceInfoList** interfaceList) {
    if (client == nullptr)
        return kWlanErrorInvalidHandle;
    if (reserved != nullptr || interfaceList == nullptr)
        return kWlanErrorInvalidParameter;
    return client->EnumInterfaces(interfaceList);
}

uint32_t WlanGetProfileList(WlanHandle client, const WlanGuid* interfaceGuid, void* reserved,
                            WlanProfileInfoList** profileList) {
    if (client == nullptr)
        return kWlanErrorInvalidHandle;
    if (interfaceGuid == nullptr || reserved != nullptr || profileList == nullptr)
        return kWlanErrorInvalidParameter;
    return client->GetProfileList(*interfaceGuid, profileList);
}

uint32_t WlanGetProfile(WlanHandle client, const WlanGuid* interfaceGuid, const char16_t* profileName,
                        void* reserved, WlanProfileXml** profileXml, uint32_t* flags,
                        uint32_t* grantedAccess) {
    if (client == nullptr)
        return kWlanErrorInvalidHandle;
    if (interfaceGuid == nullptr || profileName == nullptr || reserved != nullptr || profileXml == nullptr)
        return kWlanErrorInvalidParameter;
    bool keyWithheld = false;
    const uint32_t result = client->GetProfile(*interfaceGuid, profileName, profileXml, keyWithheld);
    if (result == kWlanSuccess) {
        if (flags != nullptr)
            *flags = kWlanProfileUser;
        if (grantedAccess != nullptr)
            *grantedAccess = keyWithheld ? kWlanReadAccess : kWlanWriteAccess;
    }
    return result;
}

uint32_t WlanRegisterNotification(WlanHandle client, uint32_t notificationSource, bool ignoreDuplicate,
                                  WlanNotificationCallback callback, void* context, void* reserved,
                                  uint32_t* previousSource) {
    (void)ignoreDuplicate; // every notification is distinct here
    if (client == nullptr)
        return kWlanErrorInvalidHandle;
    if (reserved != nullptr)
        return kWlanErrorInvalidParameter;
    return client->RegisterNotification(notificationSource, callback, context, previousSource);
}

uint32_t WlanScan(WlanHandle client, const WlanGuid* interfaceGuid, const WlanSsid* ssid, const void* ieData,
                  void* reserved) {
    (void)ssid; // NetworkManager scans for every network; a directed scan adds nothing here
    (void)ieData;
    if (client == nullptr)
        return kWlanErrorInvalidHandle;
    if (interfaceGuid == nullptr || reserved != nullptr)
        return kWlanErrorInvalidParameter;
    return client->Scan(*interfaceGuid);
}

uint32_t WlanGetAvailableNetworkList(WlanHandle client, const WlanGuid* interfaceGuid, uint32_t flags,
                                     void* reserved, WlanAvailableNetworkList** networkList) {
    (void)flags;
    if (client == nullptr)
        return kWlanErrorInvalidHandle;
    if (interfaceGuid == nullptr || reserved != nullptr || networkList == nullptr)
        return kWlanErrorInvalidParameter;
    return client->GetAvailableNetworkList(*interfaceGuid, networkList);
}

uint32_t WlanReasonCodeToString(uint32_t reasonCode, uint32_t bufferSize, char16_t* buffer, void* reserved) {
    if (buffer == nullptr || bufferSize == 0 || reserved != nullptr)
        return kWlanErrorInvalidParameter;
    const std::string text = WlanReasonText(reasonCode);
    // The texts are ASCII; cut to the buffer, always terminated.
    const size_t length = std::min<size_t>(text.size(), bufferSize - 1);
    for (size_t i = 0; i < length; ++i)
        buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    buffer[length] = u'\0';
    return kWlanSuccess;
}

void WlanFreeMemory(WlanMemoryBlock* memory) {
    delete memory;
}

int StringFromGUID2(const WlanGuid& guid, char16_t* buffer, int bufferSize) {
    constexpr int kLength = 39; // 38 characters and the terminating zero
    if (buffer == nullptr || bufferSize < kLength)
        return 0;
    const auto& b = guid.bytes;
    char text[kLength + 1] = {};
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    for (int i = 0; i < kLength; ++i)
        buffer[i] = static_cast<char16_t>(text[i]);
    return kLength;
}
