#include "store/StoredValue.h"

#include "store/LegacyValueCipher.h"
#include "store/ValueSealer.h"

std::optional<std::string> DecodeStoredValue(const StoreKeys& keys, std::string_view ssid,
                                             const StoredValue& stored) {
    // The key derivation takes only a salt of the size the store draws.
    if (stored.salt.size() != CValueSealer::kSaltBytes || stored.sealed.empty())
        return std::nullopt;
    StoreKeys sealedWith{keys.keyString, nullptr};
    if (stored.sealed[0] == CValueSealer::kKeyring) {
        if (!keys.keyringSecret)
            return std::nullopt;
        sealedWith.keyringSecret = keys.keyringSecret;
    }
    const CValueSealer sealer(sealedWith, stored.salt);
    return sealer.Open(sealer.NameOf(ssid), stored.sealed);
}

std::optional<std::string> DecodeLegacyValue(std::string_view keyString, std::string_view name,
                                             const LegacyStoredValue& stored) {
    if (stored.salt.size() != CLegacyValueCipher::kSaltBytes)
        return std::nullopt;
    const CLegacyValueCipher cipher(keyString, stored.salt);
    return cipher.Open(name, stored.nonce, stored.cipherText);
}
