#pragma once

#include "store/StoreKeys.h"
#include "store/StoreLocation.h"

#include <functional>
#include <string>

// Which key source a store uses in this process. The desktop keyring is asked once
// per store folder and process, not on every call: a recall runs on every
// keystroke. The program's log says once which source is in use, when it is known: a
// keyring that holds no secret for the folder yet is decided by the first write,
// which makes one (the keyring may ask the user to make or unlock a keyring first).
//
// A user who dismisses that prompt is not asked again in later runs: a marker beside
// the store's file remembers the refusal, and the key string alone serves without the
// keyring being asked at all, until the marker is removed. A folder whose file is
// the keyring's (see CValueDatabase) never falls back, so there the marker counts
// for nothing and is not written.
class CKeySource {
public:
    static constexpr const char* kRefusalMarker = "keyring-refused";

    // The folder's keys: the key string (which the caller's keys carry and the result
    // refers to) and what the keyring holds for the folder, kept for the rest of the
    // process. With createIfMissing, a keyring that answered without a secret gets a
    // new one. fileIsTheKeyrings tells whether the folder's file is the keyring's; it
    // is asked only before the keyring would be.
    static FolderKeys KeysFor(const CStoreLocation& location, std::string_view keyString,
                              bool createIfMissing, const std::function<bool()>& fileIsTheKeyrings);
    // The values sealed otherwise are now under the secret this process made.
    static void ValuesMovedUnderNewSecret(const std::string& folder);
};
