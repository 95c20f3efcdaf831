// The store's value decoding on any salt, nonce and cipher text: none or a value,
// never a crash. Then the round trip: whatever name and value, a sealed value decodes
// to itself, and with one byte changed it does not decode.
#include "platform/cryptoreg/StoredValue.h"
#include "platform/cryptoreg/ValueCipher.h"
#include "tests/fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::string_view kKeyString = "fuzz key string";

std::vector<unsigned char> Bytes(FuzzedDataProvider& input, std::size_t maxSize) {
    return input.ConsumeBytes<unsigned char>(input.ConsumeIntegralInRange<std::size_t>(0, maxSize));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return sodium_init() < 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(64);

    StoredValue stored;
    stored.salt = Bytes(input, 2 * CValueCipher::kSaltBytes);
    stored.nonce = Bytes(input, 2 * CValueCipher::kNonceBytes);
    stored.cipherText = input.ConsumeRemainingBytes<unsigned char>();
    std::optional<std::string> decoded = DecodeStoredValue(kKeyString, name, stored);
    if (decoded)
        FUZZ_CHECK(decoded->size() + crypto_aead_xchacha20poly1305_ietf_ABYTES == stored.cipherText.size());

    if (stored.salt.size() != CValueCipher::kSaltBytes)
        return 0;
    const std::string value(stored.cipherText.begin(), stored.cipherText.end());
    const CValueCipher::Sealed sealed = CValueCipher(kKeyString, stored.salt).Seal(name, value);
    StoredValue round{stored.salt, sealed.nonce, sealed.cipherText};
    FUZZ_CHECK(DecodeStoredValue(kKeyString, name, round) == value);
    round.cipherText[value.size() % round.cipherText.size()] ^= 0x01;
    FUZZ_CHECK(!DecodeStoredValue(kKeyString, name, round));
    return 0;
}
