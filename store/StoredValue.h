#pragma once

#include "store/StoreKeys.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One value as the database hands it over: the store's salt and the sealed value
// (see CValueSealer), exactly as read, so neither can be trusted.
struct StoredValue {
    std::vector<unsigned char> salt;
    std::vector<unsigned char> sealed;
};

// The value of the SSID, deciphered with exactly the keys given: the keyring's secret
// where keys carry one, else the key string alone. None when the salt or sealed value
// has the wrong size, the value was sealed with another source (a keyring value
// without the keyring's secret, a key-string value with it), or it does not decipher.
// Touches nothing but its arguments. The caller wipes the result after use.
std::optional<std::string> DecodeStoredValue(const StoreKeys& keys, std::string_view ssid,
                                             const StoredValue& stored);

// A value of the earlier form, named by the SSID itself, with its nonce apart.
struct LegacyStoredValue {
    std::vector<unsigned char> salt;
    std::vector<unsigned char> nonce;
    std::vector<unsigned char> cipherText;
};

// As DecodeStoredValue, for the earlier form, which only the key string enciphered.
std::optional<std::string> DecodeLegacyValue(std::string_view keyString, std::string_view name,
                                             const LegacyStoredValue& stored);
