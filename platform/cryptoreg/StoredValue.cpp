#include "platform/cryptoreg/StoredValue.h"

#include "platform/cryptoreg/ValueCipher.h"

std::optional<std::string> DecodeStoredValue(std::string_view keyString, std::string_view name,
                                             const StoredValue& stored) {
    // The key derivation takes only a salt of the size the store draws.
    if (stored.salt.size() != CValueCipher::kSaltBytes)
        return std::nullopt;
    const CValueCipher cipher(keyString, stored.salt);
    return cipher.Open(name, stored.nonce, stored.cipherText);
}
