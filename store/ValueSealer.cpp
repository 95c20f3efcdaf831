#include "store/ValueSealer.h"

#include <algorithm>

namespace {

// Keeps keys derived here apart from any other use of the same inputs.
constexpr std::string_view kKeyStringContext = "CryptoReg value key v2, key string";
constexpr std::string_view kKeyringContext = "CryptoReg value key v2, keyring";
constexpr char kSubKeyContext[crypto_kdf_CONTEXTBYTES] = {'C', 'r', 'y', 'p', 't', 'R', 'e', 'g'};
enum SubKey : uint64_t { kNameSubKey = 1, kSealSubKey = 2 };

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The associated data: the format byte, then the row's name.
std::vector<unsigned char> Bound(uint8_t format, const std::vector<unsigned char>& name) {
    std::vector<unsigned char> bound(1 + name.size());
    bound[0] = format;
    std::copy(name.begin(), name.end(), bound.begin() + 1);
    return bound;
}

} // namespace

CValueSealer::CValueSealer(const StoreKeys& keys, const std::vector<unsigned char>& salt)
    : m_format(keys.keyringSecret ? kKeyring : kKeyStringOnly) {
    unsigned char valueKey[crypto_kdf_KEYBYTES];
    crypto_generichash_state state;
    if (keys.keyringSecret) {
        crypto_generichash_init(&state, keys.keyringSecret->data(), keys.keyringSecret->size(),
                                sizeof valueKey);
        crypto_generichash_update(&state, Bytes(kKeyringContext), kKeyringContext.size());
        crypto_generichash_update(&state, salt.data(), salt.size());
    } else {
        crypto_generichash_init(&state, salt.data(), salt.size(), sizeof valueKey);
        crypto_generichash_update(&state, Bytes(kKeyStringContext), kKeyStringContext.size());
    }
    crypto_generichash_update(&state, Bytes(keys.keyString), keys.keyString.size());
    crypto_generichash_final(&state, valueKey, sizeof valueKey);
    crypto_kdf_derive_from_key(m_nameKey, sizeof m_nameKey, kNameSubKey, kSubKeyContext, valueKey);
    crypto_kdf_derive_from_key(m_sealKey, sizeof m_sealKey, kSealSubKey, kSubKeyContext, valueKey);
    sodium_memzero(&state, sizeof state);
    sodium_memzero(valueKey, sizeof valueKey);
}

CValueSealer::~CValueSealer() {
    sodium_memzero(m_nameKey, sizeof m_nameKey);
    sodium_memzero(m_sealKey, sizeof m_sealKey);
}

std::vector<unsigned char> CValueSealer::NewSalt() {
    std::vector<unsigned char> salt(kSaltBytes);
    randombytes_buf(salt.data(), salt.size());
    return salt;
}

std::vector<unsigned char> CValueSealer::NameOf(std::string_view ssid) const {
    std::vector<unsigned char> name(kNameBytes);
    crypto_generichash(name.data(), name.size(), Bytes(ssid), ssid.size(), m_nameKey, sizeof m_nameKey);
    return name;
}

std::optional<std::vector<unsigned char>> CValueSealer::Seal(const std::vector<unsigned char>& name,
                                                             std::string_view value) const {
    if (value.size() > kLongestValue)
        return std::nullopt;
    unsigned char padded[kPaddedBytes] = {};
    std::copy(value.begin(), value.end(), padded);
    size_t paddedLength = 0;
    sodium_pad(&paddedLength, padded, value.size(), kPaddedBytes, sizeof padded);
    std::vector<unsigned char> sealed(kSealedBytes);
    sealed[0] = m_format;
    unsigned char* nonce = sealed.data() + 1;
    randombytes_buf(nonce, kNonceBytes);
    const std::vector<unsigned char> bound = Bound(m_format, name);
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, nullptr, padded, paddedLength,
                                               bound.data(), bound.size(), nullptr, nonce, m_sealKey);
    sodium_memzero(padded, sizeof padded);
    return sealed;
}

std::optional<std::string> CValueSealer::Open(const std::vector<unsigned char>& name,
                                              const std::vector<unsigned char>& sealed) const {
    if (sealed.size() != kSealedBytes || sealed[0] != m_format)
        return std::nullopt;
    const unsigned char* nonce = sealed.data() + 1;
    const std::vector<unsigned char> bound = Bound(m_format, name);
    unsigned char padded[kPaddedBytes];
    unsigned long long paddedLength = 0;
    size_t length = 0;
    const bool opened =
        crypto_aead_xchacha20poly1305_ietf_decrypt(padded, &paddedLength, nullptr, nonce + kNonceBytes,
                                                   sealed.size() - 1 - kNonceBytes, bound.data(),
                                                   bound.size(), nonce, m_sealKey) == 0 &&
        sodium_unpad(&length, padded, paddedLength, kPaddedBytes) == 0;
    std::optional<std::string> value;
    if (opened)
        value.emplace(reinterpret_cast<const char*>(padded), length);
    sodium_memzero(padded, sizeof padded);
    return value;
}
