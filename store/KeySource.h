#pragma once

#include "store/StoreKeys.h"

#include <string>

// Which key source a store uses in this process. The desktop keyring is asked once
// per store folder and process, not on every call: a recall runs on every
// keystroke. The program's log says once which source is in use, and again only if
// it changes (a secret that could not be created).
class CKeySource {
public:
    // The folder's keys: the key string (which the caller's keys carry and the result
    // refers to) and what the keyring holds for the folder, kept for the rest of the
    // process. With createIfMissing, a keyring that answered without a secret gets a
    // new one.
    static FolderKeys KeysFor(const std::string& folder, std::string_view keyString, bool createIfMissing);
    // The values sealed otherwise are now under the secret this process made.
    static void ValuesMovedUnderNewSecret(const std::string& folder);
};
