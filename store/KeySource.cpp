#include "store/KeySource.h"

#include "store/StoreLog.h"

#include <map>
#include <mutex>

namespace {

// Map nodes never move, so a secret handed out stays valid.
std::mutex g_lock;
std::map<std::string, CKeyringSecret::Answer> g_answers;

void LogSource(const CKeyringSecret::Answer& answer) {
    if (answer.state == CKeyringSecret::State::Unavailable)
        ReportStoreInfo("No desktop keyring (Secret Service) is in use, as " + answer.reason +
                        ": saved passwords are enciphered with the built-in key string alone");
    else
        ReportStoreInfo("Saved passwords are enciphered with a secret kept in the desktop keyring "
                        "(Secret Service) together with the key string");
}

} // namespace

const CKeyringSecret::Bytes* CKeySource::SecretFor(const std::string& folder, bool createIfMissing) {
    const std::lock_guard<std::mutex> guard(g_lock);
    auto known = g_answers.find(folder);
    if (known == g_answers.end()) {
        known = g_answers.emplace(folder, CKeyringSecret::Lookup(folder)).first;
        LogSource(known->second);
    }
    CKeyringSecret::Answer& answer = known->second;
    if (answer.state == CKeyringSecret::State::Missing && createIfMissing) {
        answer = CKeyringSecret::Create(folder);
        if (answer.state != CKeyringSecret::State::Present)
            LogSource(answer);
    }
    // A present answer never changes again, so its secret stays where it is.
    return answer.state == CKeyringSecret::State::Present ? &answer.secret : nullptr;
}
