#include "platform/cryptoreg/StoredValue.h"
#include "platform/cryptoreg/ValueCipher.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

constexpr std::string_view kKey = "Pivot_Gate";

StoredValue Sealed(std::string_view name, std::string_view value) {
    StoredValue stored;
    stored.salt = CValueCipher::NewSalt();
    const CValueCipher::Sealed sealed = CValueCipher(kKey, stored.salt).Seal(name, value);
    stored.nonce = sealed.nonce;
    stored.cipherText = sealed.cipherText;
    return stored;
}

} // namespace

TEST(DecodeStoredValue, GivesTheValueOnlyForItsKeyNameAndSizes) {
    ASSERT_GE(sodium_init(), 0);
    const StoredValue good = Sealed("Home", std::string("pass\0word", 9));
    EXPECT_EQ(DecodeStoredValue(kKey, "Home", good), std::string("pass\0word", 9));
    EXPECT_EQ(DecodeStoredValue(kKey, "", Sealed("", "")), "");

    struct Case {
        const char* what;
        std::string_view key;
        std::string_view name;
        StoredValue stored;
    };
    const auto changed = [&](auto change) {
        StoredValue stored = good;
        change(stored);
        return stored;
    };
    const Case cases[] = {
        {"other key string", "pivot_gate", "Home", good},
        {"other name", kKey, "home", good},
        {"no salt", kKey, "Home", changed([](StoredValue& s) { s.salt.clear(); })},
        {"short salt", kKey, "Home", changed([](StoredValue& s) { s.salt.pop_back(); })},
        // Long enough for the key derivation, but not the store's size.
        {"long salt", kKey, "Home", changed([](StoredValue& s) { s.salt.resize(64); })},
        {"short nonce", kKey, "Home", changed([](StoredValue& s) { s.nonce.pop_back(); })},
        {"long nonce", kKey, "Home", changed([](StoredValue& s) { s.nonce.push_back(0); })},
        {"cipher text shorter than its tag", kKey, "Home",
         changed([](StoredValue& s) { s.cipherText.resize(15); })},
        {"no cipher text", kKey, "Home", changed([](StoredValue& s) { s.cipherText.clear(); })},
        {"one bit changed", kKey, "Home", changed([](StoredValue& s) { s.cipherText[3] ^= 0x20; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeStoredValue(c.key, c.name, c.stored), std::nullopt);
    }
}
