#pragma once

#include "store/KeyringSecret.h"

#include <string>

// Which key source a store uses in this process. The desktop keyring is asked once
// per store folder and process, not on every call: a recall runs on every
// keystroke. The program's log says once which source is in use, and again only if
// it changes (a secret that could not be created).
class CKeySource {
public:
    // The keyring's secret for the folder, kept for the rest of the process, or null
    // for the key string alone. With createIfMissing, a keyring that answered without
    // a secret gets a new one.
    static const CKeyringSecret::Bytes* SecretFor(const std::string& folder, bool createIfMissing);
};
