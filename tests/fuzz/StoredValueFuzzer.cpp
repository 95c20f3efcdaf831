// The store's value decoding on any salt and sealed value, and on any value of the
// earlier form: none or a value, never a crash. Then the round trip: whatever name and
// value, a sealed value decodes to itself, and with one byte changed it does not.
#include "store/LegacyValueCipher.h"
#include "store/StoredValue.h"
#include "store/ValueSealer.h"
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
    CKeyringSecret::Bytes secret{};
    const bool withKeyring = input.ConsumeBool();
    if (withKeyring)
        input.ConsumeData(secret.data(), secret.size());
    const StoreKeys keys{kKeyString, withKeyring ? &secret : nullptr};

    StoredValue stored;
    stored.salt = Bytes(input, 2 * CValueSealer::kSaltBytes);
    const std::vector<unsigned char> nonce = Bytes(input, 2 * CValueSealer::kNonceBytes);
    stored.sealed = input.ConsumeRemainingBytes<unsigned char>();
    if (std::optional<std::string> decoded = DecodeStoredValue(keys, name, stored))
        FUZZ_CHECK(decoded->size() <= CValueSealer::kLongestValue);
    if (std::optional<std::string> decoded =
            DecodeLegacyValue(kKeyString, name, LegacyStoredValue{stored.salt, nonce, stored.sealed}))
        FUZZ_CHECK(decoded->size() + crypto_aead_xchacha20poly1305_ietf_ABYTES == stored.sealed.size());

    if (stored.salt.size() != CValueSealer::kSaltBytes)
        return 0;
    const std::string value(stored.sealed.begin(), stored.sealed.end());
    const CValueSealer sealer(keys, stored.salt);
    const std::optional<std::vector<unsigned char>> sealed = sealer.Seal(sealer.NameOf(name), value);
    FUZZ_CHECK(sealed.has_value() == (value.size() <= CValueSealer::kLongestValue));
    if (!sealed)
        return 0;
    FUZZ_CHECK(sealed->size() == CValueSealer::kSealedBytes);
    StoredValue round{stored.salt, *sealed};
    FUZZ_CHECK(DecodeStoredValue(keys, name, round) == value);
    round.sealed[value.size() % round.sealed.size()] ^= 0x01;
    FUZZ_CHECK(!DecodeStoredValue(keys, name, round));
    return 0;
}
