#include "store/LegacyValueCipher.h"

namespace {

// Keeps keys derived here apart from any other use of the same key string and salt.
constexpr std::string_view kContext = "CryptoReg value key v1";

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

CLegacyValueCipher::CLegacyValueCipher(std::string_view keyString, const std::vector<unsigned char>& salt) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, salt.data(), salt.size(), sizeof m_key);
    crypto_generichash_update(&state, Bytes(kContext), kContext.size());
    crypto_generichash_update(&state, Bytes(keyString), keyString.size());
    crypto_generichash_final(&state, m_key, sizeof m_key);
    sodium_memzero(&state, sizeof state);
}

CLegacyValueCipher::~CLegacyValueCipher() {
    sodium_memzero(m_key, sizeof m_key);
}

std::vector<unsigned char> CLegacyValueCipher::NewSalt() {
    std::vector<unsigned char> salt(kSaltBytes);
    randombytes_buf(salt.data(), salt.size());
    return salt;
}

CLegacyValueCipher::Sealed CLegacyValueCipher::Seal(std::string_view valueName,
                                                    std::string_view plainText) const {
    Sealed sealed;
    sealed.nonce.resize(kNonceBytes);
    randombytes_buf(sealed.nonce.data(), sealed.nonce.size());
    sealed.cipherText.resize(plainText.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.cipherText.data(), &length, Bytes(plainText),
                                               plainText.size(), Bytes(valueName), valueName.size(), nullptr,
                                               sealed.nonce.data(), m_key);
    sealed.cipherText.resize(length);
    return sealed;
}

std::optional<std::string> CLegacyValueCipher::Open(std::string_view valueName,
                                                    const std::vector<unsigned char>& nonce,
                                                    const std::vector<unsigned char>& cipherText) const {
    if (nonce.size() != kNonceBytes || cipherText.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES)
        return std::nullopt;
    std::string plainText(cipherText.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plainText.data()), &length, nullptr, cipherText.data(),
            cipherText.size(), Bytes(valueName), valueName.size(), nonce.data(), m_key) != 0)
        return std::nullopt;
    plainText.resize(length);
    return plainText;
}
