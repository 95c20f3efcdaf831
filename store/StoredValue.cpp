#include "store/StoredValue.h"

#include "store/LegacyValueCipher.h"
#include "store/ValueSealer.h"

std::optional<std::string> DecodeStoredValue(const StoreKeys& keys, std::string_view ssid,
                                             const StoredValue& stored) {
    // The key derivation takes only a salt of the size the store draws.
    if (stored.salt.size() != CValueSealer::kSaltBytes)
        return std::nullopt;
    // The sealer opens only values of its own format: with the keyring's secret at
    // hand, a value sealed with the public key string, which anyone who can write the
    // file can make, is no value at all.
    const CValueSealer sealer(StoreKeys{keys.keyString, keys.keyringSecret}, stored.salt);
    return sealer.Open(sealer.NameOf(ssid), stored.sealed);
}

std::optional<std::string> DecodeLegacyValue(std::string_view keyString, std::string_view name,
                                             const LegacyStoredValue& stored) {
    if (stored.salt.size() != CLegacyValueCipher::kSaltBytes)
        return std::nullopt;
    const CLegacyValueCipher cipher(keyString, stored.salt);
    return cipher.Open(name, stored.nonce, stored.cipherText);
}
