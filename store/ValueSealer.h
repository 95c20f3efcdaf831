#pragma once

#include "store/StoreKeys.h"

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The store's values as the file holds them. A value's row is named by a keyed
// BLAKE2b hash of its SSID, so the file does not list the networks; the value is
// padded to one fixed size before XChaCha20-Poly1305, so the file does not tell a
// password's length. A sealed value is one format byte (which key source sealed
// it), the nonce, and the cipher text, with the format byte and the row's name
// bound as associated data.
//
// Keys: the value key is keyed BLAKE2b over the key string, keyed with the salt
// (key string alone) or with the keyring's secret over the salt and the key string
// (keyring). The name key and the sealing key are derived from it apart, so the
// name hash never reuses the cipher's key. BLAKE2b rather than a slow password hash:
// none of these inputs is a typed password, and a recall runs on every keystroke.
class CValueSealer {
public:
    enum Format : uint8_t {
        kKeyStringOnly = 0x02,
        kKeyring = 0x03,
    };
    static constexpr size_t kSaltBytes = 32;
    static constexpr size_t kNameBytes = 32;
    static constexpr size_t kLongestValue = 128;
    static constexpr size_t kPaddedBytes = kLongestValue + 1; // ISO/IEC 7816-4 padding
    static constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    static constexpr size_t kSealedBytes =
        1 + kNonceBytes + kPaddedBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES;

    // The keyring's secret is used when keys carries one.
    CValueSealer(const StoreKeys& keys, const std::vector<unsigned char>& salt);
    ~CValueSealer();
    CValueSealer(const CValueSealer&) = delete;
    CValueSealer& operator=(const CValueSealer&) = delete;

    static std::vector<unsigned char> NewSalt();

    Format SealedFormat() const { return m_format; }
    std::vector<unsigned char> NameOf(std::string_view ssid) const;
    // None when the value is longer than kLongestValue.
    std::optional<std::vector<unsigned char>> Seal(const std::vector<unsigned char>& name,
                                                   std::string_view value) const;
    // None unless the value was sealed in this sealer's format under its name and
    // keys. The caller wipes the result after use.
    std::optional<std::string> Open(const std::vector<unsigned char>& name,
                                    const std::vector<unsigned char>& sealed) const;

private:
    Format m_format;
    unsigned char m_nameKey[crypto_generichash_KEYBYTES];
    unsigned char m_sealKey[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
};
