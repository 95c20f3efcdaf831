#pragma once

#include <sodium.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The earlier form of the store's values, which later versions still read so they can
// convert them: one value per SSID named by the SSID itself.
// Enciphers one value with XChaCha20-Poly1305 under a fresh random nonce, the value
// name bound as associated data, so a value copied under another name, tampered
// with, or read with another key string does not decipher. The key comes from the
// key string and the store's salt through keyed BLAKE2b: the key string is a
// program setting, not a typed secret, and a recall runs on every keystroke, so a
// slow password hash would buy nothing but delay.
class CLegacyValueCipher {
public:
    static constexpr size_t kSaltBytes = 32;
    static constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

    CLegacyValueCipher(std::string_view keyString, const std::vector<unsigned char>& salt);
    ~CLegacyValueCipher();
    CLegacyValueCipher(const CLegacyValueCipher&) = delete;
    CLegacyValueCipher& operator=(const CLegacyValueCipher&) = delete;

    static std::vector<unsigned char> NewSalt();

    struct Sealed {
        std::vector<unsigned char> nonce;
        std::vector<unsigned char> cipherText;
    };
    Sealed Seal(std::string_view valueName, std::string_view plainText) const;
    // None when the value does not decipher. The caller wipes the result after use.
    std::optional<std::string> Open(std::string_view valueName, const std::vector<unsigned char>& nonce,
                                    const std::vector<unsigned char>& cipherText) const;

private:
    unsigned char m_key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
};
