#include "store/KeySource.h"

#include "store/StoreLog.h"

#include <map>
#include <mutex>

namespace {

struct Known {
    CKeyringSecret::Answer answer;
    bool madeHere = false; // and the values sealed otherwise not yet moved under it
};

// Map nodes never move, so a secret handed out stays valid.
std::mutex g_lock;
std::map<std::string, Known> g_known;

void LogSource(const std::string& folder, const CKeyringSecret::Answer& answer) {
    switch (answer.state) {
    case CKeyringSecret::State::Unavailable:
        ReportStoreInfo("No desktop keyring (Secret Service) is in use, as " + answer.reason +
                        ": a store that has never kept a secret there enciphers saved passwords with "
                        "the built-in key string alone");
        break;
    case CKeyringSecret::State::Unreadable:
        ReportStoreError(0, "The desktop keyring (Secret Service) holds the secret of the password store \"" +
                                folder + "\", but " + answer.reason +
                                ": its saved passwords can be neither recalled nor saved in this run");
        break;
    case CKeyringSecret::State::Missing:
    case CKeyringSecret::State::Present:
        ReportStoreInfo("Saved passwords are enciphered with a secret kept in the desktop keyring "
                        "(Secret Service) together with the key string");
        break;
    }
}

} // namespace

FolderKeys CKeySource::KeysFor(const std::string& folder, std::string_view keyString, bool createIfMissing) {
    const std::lock_guard<std::mutex> guard(g_lock);
    auto known = g_known.find(folder);
    if (known == g_known.end()) {
        known = g_known.emplace(folder, Known{CKeyringSecret::Lookup(folder)}).first;
        LogSource(folder, known->second.answer);
    }
    Known& entry = known->second;
    if (entry.answer.state == CKeyringSecret::State::Missing && createIfMissing) {
        entry.answer = CKeyringSecret::Create(folder);
        entry.madeHere = entry.answer.state == CKeyringSecret::State::Present;
        if (!entry.madeHere) {
            // The keyring answered but took no secret: as good as none this run.
            entry.answer.state = CKeyringSecret::State::Unavailable;
            LogSource(folder, entry.answer);
        }
    }
    // A present answer never changes again, so its secret stays where it is.
    const CKeyringSecret::State state = entry.answer.state;
    FolderKeys keys;
    keys.keys.keyString = keyString;
    keys.keys.keyringSecret = state == CKeyringSecret::State::Present ? &entry.answer.secret : nullptr;
    keys.keyring.holdsSecret =
        state == CKeyringSecret::State::Present || state == CKeyringSecret::State::Unreadable;
    keys.keyring.secretIsNew = entry.madeHere;
    keys.keyring.reason = entry.answer.reason;
    return keys;
}

void CKeySource::ValuesMovedUnderNewSecret(const std::string& folder) {
    const std::lock_guard<std::mutex> guard(g_lock);
    if (const auto known = g_known.find(folder); known != g_known.end())
        known->second.madeHere = false;
}
