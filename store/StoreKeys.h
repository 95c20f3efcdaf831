#pragma once

#include "store/KeyringSecret.h"

#include <string_view>

// What a store's values are enciphered with: always the key string, and the keyring's
// secret where the desktop keyring answered. Null secret: the key string alone.
struct StoreKeys {
    std::string_view keyString;
    const CKeyringSecret::Bytes* keyringSecret = nullptr;
};
