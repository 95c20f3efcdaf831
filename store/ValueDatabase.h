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
// keyed hash (see CValueSealer).
//
// Whoever can write the file can compute a value sealed with the key string alone (a
// public string and the salt beside it), so such a value must never count where the
// keyring's secret guards the folder. A folder is the keyring's once the keyring
// holds a secret for it, or once the file has held a value sealed under one (the mark
// "keyring" remembers it for runs whose keyring is locked or not running): then only
// keyring values are read, any other is ignored (one Error entry per run), and a write
// without the secret at hand fails rather than leave a weaker value. The write that
// follows the secret's creation moves every value sealed otherwise under it, in the
// same transaction. A folder that never had a keyring secret keeps the key string's
// values, and those of the earlier form (the table "value", named by the SSID), which
// its next write converts. Every write is one transaction, so a crash never leaves
// half a value and never loses another; concurrent writers wait for each other's lock.
// A file that is not a sound database of ours is only ever read, never repaired or
// replaced, and its damage is logged once per run.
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
    std::optional<std::string> Read(const FolderKeys& keys, std::string_view ssid);
    // False, leaving the file as it was, when the value is longer than 128 bytes, or the
    // folder is the keyring's and its secret is not at hand.
    bool Write(const FolderKeys& keys, std::string_view ssid, std::string_view value);
    // The file has held a value sealed with a keyring secret: the folder is the keyring's.
    bool HasKeyringMark();

private:
    CValueDatabase(sqlite3* database, bool owned, const CStoreLocation& location)
        : m_database(database), m_owned(owned), m_path(location.DatabasePath()), m_folder(location.Folder()) {
    }
    bool Execute(const char* sql);
    // Write's work inside its transaction, on a sound file.
    bool WriteInTransaction(const FolderKeys& keys, std::string_view ssid, std::string_view value);
    bool IsSound();
    // Logs, once per run, a failure SQLite puts down to a damaged file.
    void NoteDamage(const char* detail = nullptr);
    bool HasTable(const char* name);
    bool HoldsValues();
    bool HasLegacyValues();
    bool SetKeyringMark();
    bool KeyringGuards(const KeyringStanding& keyring) { return keyring.holdsSecret || HasKeyringMark(); }
    // One Error entry per run for the values a keyring folder ignores.
    void ReportValuesSealedOtherwise();
    // The sealed value in the row of that name; none when there is no such row.
    std::optional<std::vector<unsigned char>> SealedAt(const std::vector<unsigned char>& name);
    std::optional<std::string> ReadSealed(const StoreKeys& keys, const std::vector<unsigned char>& salt,
                                          std::string_view ssid);
    std::optional<std::string> ReadLegacy(std::string_view keyString, const std::vector<unsigned char>& salt,
                                          std::string_view ssid);
    bool WriteSealed(const StoreKeys& keys, const std::vector<unsigned char>& salt, std::string_view ssid,
                     std::string_view value);
    // Re-seals every value of the earlier form that deciphers, then drops the table.
    bool ConvertLegacyValues(const StoreKeys& keys, const std::vector<unsigned char>& salt);
    // Re-seals every value sealed with the key string alone under the keyring's secret,
    // each in its own row.
    bool MoveKeyStringValues(const StoreKeys& keys, const std::vector<unsigned char>& salt);
    // The salt of the database's key. Only a database without values gets a new one:
    // with values, a missing or damaged salt fails the write, since a new salt would
    // make every earlier value unreadable for good.
    std::optional<std::vector<unsigned char>> SaltForWriting();

    sqlite3* m_database = nullptr;
    bool m_owned = true; // false: a shared read connection (CReadConnections)
    std::string m_path;
    std::string m_folder;
};
