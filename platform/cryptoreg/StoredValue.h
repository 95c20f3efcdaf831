#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One value as the database hands it over: the store's salt and the value's nonce
// and enciphered bytes, all exactly as read, so none of them can be trusted.
struct StoredValue {
    std::vector<unsigned char> salt;
    std::vector<unsigned char> nonce;
    std::vector<unsigned char> cipherText;
};

// The value deciphered under the key string, its name bound, or none when the salt,
// nonce or cipher text has the wrong size or the value does not decipher. Touches
// nothing but its arguments. The caller wipes the result after use.
std::optional<std::string> DecodeStoredValue(std::string_view keyString, std::string_view name,
                                             const StoredValue& stored);
