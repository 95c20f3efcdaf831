#pragma once

#include "store/StoreFolder.h"
#include "store/StoreKeys.h"
#include "store/StoreLocation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The SQLite database that holds one store's values: the salt of its keys and, per
// SSID (its bytes, compared exactly), one sealed value in a row named by the SSID's
// keyed hash (see CValueSealer). A value sealed with the key string alone is newer
// than one sealed with the keyring for the same SSID, since every keyring write
// removes the other; reads therefore try it first. Values of the earlier form (the
// table "value", named by the SSID) are read, and the next write converts all of
// them. Every write is one transaction, so a crash never leaves half a value and never
// loses another; concurrent writers wait for each other's lock. A file that is not
// a sound database of ours is only ever read, never repaired or replaced.
class CValueDatabase {
public:
    ~CValueDatabase();
    CValueDatabase(const CValueDatabase&) = delete;
    CValueDatabase& operator=(const CValueDatabase&) = delete;
    CValueDatabase(CValueDatabase&& other) noexcept;
    CValueDatabase& operator=(CValueDatabase&&) = delete;

    // An existing database; none when there is no file, it cannot be opened, or its
    // folder or file is refused (see CStoreFolder). The caller holds
    // CReadConnections::OperationLock() while it uses the result.
    static std::optional<CValueDatabase> OpenExisting(const CStoreLocation& location);
    // The database, its folders and its file created owner-only when missing. The
    // caller holds CReadConnections::OperationLock() while it uses the result.
    static std::optional<CValueDatabase> OpenForWriting(const CStoreLocation& location);

    // The value deciphered, or none. The caller wipes the result after use.
    std::optional<std::string> Read(const StoreKeys& keys, std::string_view ssid);
    // False, leaving the file as it was, when the value is longer than 128 bytes.
    bool Write(const StoreKeys& keys, std::string_view ssid, std::string_view value);

private:
    CValueDatabase(sqlite3* database, bool owned) : m_database(database), m_owned(owned) {}
    bool Execute(const char* sql);
    bool IsSound();
    bool HoldsValues();
    bool HasLegacyValues();
    std::optional<std::string> ReadSealed(const StoreKeys& keys, const std::vector<unsigned char>& salt,
                                          std::string_view ssid);
    std::optional<std::string> ReadLegacy(std::string_view keyString, const std::vector<unsigned char>& salt,
                                          std::string_view ssid);
    bool WriteSealed(const StoreKeys& keys, const std::vector<unsigned char>& salt, std::string_view ssid,
                     std::string_view value);
    // Re-seals every value of the earlier form that deciphers, then drops the table.
    bool ConvertLegacyValues(const StoreKeys& keys, const std::vector<unsigned char>& salt);
    // The salt of the database's key. Only a database without values gets a new one:
    // with values, a missing or damaged salt fails the write, since a new salt would
    // make every earlier value unreadable for good.
    std::optional<std::vector<unsigned char>> SaltForWriting();

    sqlite3* m_database = nullptr;
    bool m_owned = true; // false: a shared read connection (CReadConnections)
};
