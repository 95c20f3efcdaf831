#include "store/StoredValue.h"
#include "store/LegacyValueCipher.h"
#include "store/ValueSealer.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

constexpr std::string_view kKey = "Pivot_Gate";

CKeyringSecret::Bytes Secret(unsigned char fill) {
    CKeyringSecret::Bytes secret;
    secret.fill(fill);
    return secret;
}

StoredValue Sealed(const StoreKeys& keys, std::string_view ssid, std::string_view value) {
    StoredValue stored;
    stored.salt = CValueSealer::NewSalt();
    const CValueSealer sealer(keys, stored.salt);
    stored.sealed = sealer.Seal(sealer.NameOf(ssid), value).value();
    return stored;
}

StoredValue Changed(StoredValue stored, void (*change)(StoredValue&)) {
    change(stored);
    return stored;
}

} // namespace

TEST(DecodeStoredValue, GivesTheValueOnlyForItsKeysNameAndSizes) {
    ASSERT_GE(sodium_init(), 0);
    const CKeyringSecret::Bytes secret = Secret(7);
    const CKeyringSecret::Bytes otherSecret = Secret(8);
    const StoreKeys keyString{kKey, nullptr};
    const StoreKeys keyring{kKey, &secret};

    const StoredValue plain = Sealed(keyString, "Home", std::string("pass\0word", 9));
    const StoredValue guarded = Sealed(keyring, "Home", "guarded");
    EXPECT_EQ(DecodeStoredValue(keyString, "Home", plain), std::string("pass\0word", 9));
    EXPECT_EQ(DecodeStoredValue(keyring, "Home", guarded), "guarded");
    EXPECT_EQ(DecodeStoredValue(keyString, "", Sealed(keyString, "", "")), "");
    const std::string longest(CValueSealer::kLongestValue, 'x');
    EXPECT_EQ(DecodeStoredValue(keyString, "L", Sealed(keyString, "L", longest)), longest);
    // Every value is one size, whatever its length.
    EXPECT_EQ(plain.sealed.size(), CValueSealer::kSealedBytes);
    EXPECT_EQ(Sealed(keyring, "L", longest).sealed.size(), CValueSealer::kSealedBytes);
    const CValueSealer sealer(keyString, plain.salt);
    EXPECT_EQ(sealer.Seal(sealer.NameOf("L"), longest + "y"), std::nullopt);

    struct Case {
        const char* what;
        StoreKeys keys;
        std::string_view ssid;
        StoredValue stored;
    };
    const Case cases[] = {
        {"other key string", {"pivot_gate", nullptr}, "Home", plain},
        {"other name", keyString, "home", plain},
        {"keyring value without the keyring", keyString, "Home", guarded},
        // Anyone who can write the file can seal with the public key string: where the
        // keyring's secret is at hand, such a value must not count.
        {"key-string value with the keyring at hand", keyring, "Home", plain},
        {"keyring value, another keyring's secret", {kKey, &otherSecret}, "Home", guarded},
        {"format byte changed to key string", keyring, "Home",
         Changed(guarded, [](StoredValue& s) { s.sealed[0] = CValueSealer::kKeyStringOnly; })},
        {"format byte changed to keyring", keyring, "Home",
         Changed(plain, [](StoredValue& s) { s.sealed[0] = CValueSealer::kKeyring; })},
        {"unknown format byte", keyring, "Home", Changed(plain, [](StoredValue& s) { s.sealed[0] = 0x01; })},
        {"no salt", keyString, "Home", Changed(plain, [](StoredValue& s) { s.salt.clear(); })},
        {"short salt", keyString, "Home", Changed(plain, [](StoredValue& s) { s.salt.pop_back(); })},
        {"long salt", keyString, "Home", Changed(plain, [](StoredValue& s) { s.salt.resize(64); })},
        {"short value", keyString, "Home", Changed(plain, [](StoredValue& s) { s.sealed.pop_back(); })},
        {"long value", keyString, "Home", Changed(plain, [](StoredValue& s) { s.sealed.push_back(0); })},
        {"no value", keyString, "Home", Changed(plain, [](StoredValue& s) { s.sealed.clear(); })},
        {"one bit changed", keyString, "Home", Changed(plain, [](StoredValue& s) { s.sealed[60] ^= 0x20; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeStoredValue(c.keys, c.ssid, c.stored), std::nullopt);
    }
}

// The earlier form, which the store still reads so that it can convert it.
TEST(DecodeLegacyValue, GivesTheValueOnlyForItsKeyNameAndSizes) {
    ASSERT_GE(sodium_init(), 0);
    LegacyStoredValue good;
    good.salt = CLegacyValueCipher::NewSalt();
    const CLegacyValueCipher::Sealed sealed = CLegacyValueCipher(kKey, good.salt).Seal("Home", "old");
    good.nonce = sealed.nonce;
    good.cipherText = sealed.cipherText;
    EXPECT_EQ(DecodeLegacyValue(kKey, "Home", good), "old");
    EXPECT_EQ(DecodeLegacyValue("pivot_gate", "Home", good), std::nullopt);
    EXPECT_EQ(DecodeLegacyValue(kKey, "home", good), std::nullopt);
    LegacyStoredValue shortNonce = good;
    shortNonce.nonce.pop_back();
    EXPECT_EQ(DecodeLegacyValue(kKey, "Home", shortNonce), std::nullopt);
    LegacyStoredValue longSalt = good;
    longSalt.salt.resize(64);
    EXPECT_EQ(DecodeLegacyValue(kKey, "Home", longSalt), std::nullopt);
}
