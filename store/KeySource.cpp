#include "store/KeySource.h"

#include "store/StoreFolder.h"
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

constexpr const char* kNoKeyring = "No desktop keyring (Secret Service) is in use, as ";
constexpr const char* kKeyStringAlone = "saved passwords are enciphered with the built-in key string alone";

std::string MarkerPath(const CStoreLocation& location) {
    return location.Folder() + "/" + CKeySource::kRefusalMarker;
}

// What the marker says to whoever finds it. It holds no secret.
std::string MarkerText() {
    return "The desktop keyring's prompt for Tolvane's password store was dismissed. While this file\n"
           "is here, the store does not ask the keyring again and enciphers saved passwords with\n"
           "its key string alone. Remove this file to be asked at the next save.\n";
}

void LogSource(const std::string& folder, const CKeyringSecret::Answer& answer) {
    switch (answer.state) {
    case CKeyringSecret::State::Unavailable:
        ReportStoreInfo(kNoKeyring + answer.reason +
                        ": a store that has never kept a secret there enciphers saved passwords with "
                        "the built-in key string alone");
        break;
    case CKeyringSecret::State::Unreadable:
        ReportStoreError(0, "The desktop keyring (Secret Service) holds the secret of the password store \"" +
                                folder + "\", but " + answer.reason +
                                ": its saved passwords can be neither recalled nor saved in this run");
        break;
    case CKeyringSecret::State::Missing:
        break; // the first write decides, and says so
    case CKeyringSecret::State::Present:
        ReportStoreInfo("Saved passwords are enciphered with a secret kept in the desktop keyring "
                        "(Secret Service) together with the key string");
        break;
    }
}

CKeyringSecret::Answer RefusedEarlier(const CStoreLocation& location) {
    CKeyringSecret::Answer answer;
    answer.reason = "its prompt was dismissed in an earlier run";
    ReportStoreInfo(kNoKeyring + answer.reason + ": " + kKeyStringAlone +
                    ", and the keyring is not asked; "
                    "removing \"" +
                    MarkerPath(location) + "\" lets the next save ask it again");
    return answer;
}

// The write's secret could not be made: as good as no keyring in this run. A prompt the
// user dismissed is remembered, so later runs do not ask again.
void CreationFailed(const CStoreLocation& location, CKeyringSecret::Answer& answer,
                    const std::function<bool()>& fileIsTheKeyrings) {
    answer.state = CKeyringSecret::State::Unavailable;
    if (answer.dismissed && !fileIsTheKeyrings() &&
        CStoreFolder::PutMarker(location, CKeySource::kRefusalMarker, MarkerText())) {
        ReportStoreInfo(kNoKeyring + answer.reason + ": " + kKeyStringAlone +
                        ", and the keyring is not asked again for this store while \"" +
                        MarkerPath(location) + "\" is there");
        return;
    }
    LogSource(location.Folder(), answer);
}

} // namespace

FolderKeys CKeySource::KeysFor(const CStoreLocation& location, std::string_view keyString,
                               bool createIfMissing, const std::function<bool()>& fileIsTheKeyrings) {
    const std::string& folder = location.Folder();
    const std::lock_guard<std::mutex> guard(g_lock);
    auto known = g_known.find(folder);
    if (known == g_known.end()) {
        const bool refused = CStoreFolder::HoldsMarker(location, kRefusalMarker) && !fileIsTheKeyrings();
        known =
            g_known
                .emplace(folder, Known{refused ? RefusedEarlier(location) : CKeyringSecret::Lookup(folder)})
                .first;
        if (!refused)
            LogSource(folder, known->second.answer);
    }
    Known& entry = known->second;
    if (entry.answer.state == CKeyringSecret::State::Missing && createIfMissing) {
        entry.answer = CKeyringSecret::Create(folder);
        entry.madeHere = entry.answer.state == CKeyringSecret::State::Present;
        if (entry.madeHere)
            LogSource(folder, entry.answer);
        else
            CreationFailed(location, entry.answer, fileIsTheKeyrings);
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
