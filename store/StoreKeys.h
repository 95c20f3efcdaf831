#pragma once

#include "store/KeyringSecret.h"

#include <string_view>

// What a store's values are enciphered with: always the key string, and the keyring's
// secret where the desktop keyring answered. Null secret: the key string alone.
struct StoreKeys {
    std::string_view keyString;
    const CKeyringSecret::Bytes* keyringSecret = nullptr;
};

// What the desktop keyring says about a store folder beyond its secret.
struct KeyringStanding {
    // The keyring holds a secret for the folder, at hand or not (it stayed locked):
    // from then on only values sealed under it count.
    bool holdsSecret = false;
    // The secret was made by this process for a folder that had none, and the values
    // sealed otherwise are not yet moved under it: the next write does that.
    bool secretIsNew = false;
    // Why the secret is not at hand, for the log.
    std::string_view reason;
};

// A folder's keys, and the keyring's standing that decides which values count.
struct FolderKeys {
    StoreKeys keys;
    KeyringStanding keyring;
};
