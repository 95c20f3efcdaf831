#include "store/CryptoReg.h"

#include "store/CallerWait.h"
#include "store/KeySource.h"
#include "store/ReadConnections.h"
#include "store/StoreLocation.h"
#include "store/StoreLog.h"
#include "store/ValueDatabase.h"

#include <sodium.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#define CRYPTOREG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What an open handle stands for: its own copy of the settings, so the caller's
// record may change or go away after the open.
struct OpenStore {
    std::string keyString;
    std::string valueName;
    CStoreLocation location;
};

class HandleTable {
public:
    int32_t Add(OpenStore store) {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (m_next <= 0)
            return 0; // handles are never reused, so a stale one cannot reach another store
        const int32_t handle = m_next++;
        m_stores.emplace(handle, std::move(store));
        return handle;
    }

    std::optional<OpenStore> Find(int32_t handle) {
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_stores.find(handle);
        if (found == m_stores.end())
            return std::nullopt;
        return found->second;
    }

    bool Remove(int32_t handle) {
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_stores.find(handle);
        if (found == m_stores.end())
            return false;
        sodium_memzero(found->second.keyString.data(), found->second.keyString.size());
        m_stores.erase(found);
        return true;
    }

private:
    std::mutex m_lock;
    std::map<int32_t, OpenStore> m_stores;
    int32_t m_next = 1;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

void Wipe(std::string& text) {
    sodium_memzero(text.data(), text.size());
    text.clear();
}

// A read or write of this thread is under way. Another one can only come from within
// it, through the caller's waiter handling its events while the keyring is asked; it
// fails at once rather than wait for the locks its own thread holds.
thread_local bool t_inCall = false;

class CallOfThisThread {
public:
    CallOfThisThread() : m_nested(std::exchange(t_inCall, true)) {}
    ~CallOfThisThread() {
        if (!m_nested)
            t_inCall = false;
    }
    CallOfThisThread(const CallOfThisThread&) = delete;
    CallOfThisThread& operator=(const CallOfThisThread&) = delete;
    bool Nested() const { return m_nested; }

private:
    bool m_nested;
};

} // namespace

CRYPTOREG_EXPORT int32_t cryptoOpenRegistry(const CryptoRegSettings* settings) {
    if (!settings || !settings->keyString || !settings->subKeyPath || !settings->valueName)
        return 0;
    if (sodium_init() < 0)
        return 0;
    std::optional<CStoreLocation> location = CStoreLocation::Resolve(settings->rootKey, settings->subKeyPath);
    if (!location)
        return 0;
    return Handles().Add(OpenStore{settings->keyString, settings->valueName, std::move(*location)});
}

CRYPTOREG_EXPORT int32_t cryptoReadRegistry(int32_t handle, char* buffer) {
    const CallOfThisThread call;
    std::optional<OpenStore> store = call.Nested() ? std::nullopt : Handles().Find(handle);
    if (!store || !buffer)
        return 0;
    std::optional<std::string> value;
    std::unique_lock<std::mutex> operation(CReadConnections::OperationLock());
    if (std::optional<CValueDatabase> database = CValueDatabase::OpenExisting(store->location)) {
        const FolderKeys keys = CKeySource::KeysFor(store->location, store->keyString, false,
                                                    [&] { return database->HasKeyringMark(); });
        value = database->Read(keys, store->valueName);
    }
    Wipe(store->keyString);
    if (!value)
        return 0;
    // A value that would not fit whole reads as none rather than cut short.
    const bool fits = value->size() < CRYPTOREG_READ_BUFFER_SIZE;
    if (fits)
        std::memcpy(buffer, value->c_str(), value->size() + 1);
    Wipe(*value);
    return fits ? 1 : 0;
}

CRYPTOREG_EXPORT int32_t cryptoWriteRegistry(int32_t handle, const char* password) {
    const CallOfThisThread call;
    std::optional<OpenStore> store = call.Nested() ? std::nullopt : Handles().Find(handle);
    if (!store || !password)
        return 0;
    bool written = false;
    std::unique_lock<std::mutex> operation(CReadConnections::OperationLock());
    if (std::optional<CValueDatabase> database = CValueDatabase::OpenForWriting(store->location)) {
        // The secret is made on the first write that needs it, never by a read.
        const FolderKeys keys = CKeySource::KeysFor(store->location, store->keyString, true,
                                                    [&] { return database->HasKeyringMark(); });
        written = database->Write(keys, store->valueName, password);
        if (written && keys.keyring.secretIsNew)
            CKeySource::ValuesMovedUnderNewSecret(store->location.Folder());
    }
    Wipe(store->keyString);
    return written ? 1 : 0;
}

CRYPTOREG_EXPORT int32_t cryptoCloseRegistry(int32_t handle) {
    return Handles().Remove(handle) ? 1 : 0;
}

CRYPTOREG_EXPORT void cryptoSetLogSink(CryptoRegLogSink sink) {
    SetStoreLogSink(sink);
}

CRYPTOREG_EXPORT void cryptoSetWaiter(const CryptoRegWaiter* waiter) {
    SetCallerWaiter(waiter);
}
