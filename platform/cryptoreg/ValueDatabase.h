#pragma once

#include "platform/cryptoreg/StoreFolder.h"
#include "platform/cryptoreg/StoreLocation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The SQLite database that holds one store's values: the salt of its key and, per
// value name (its bytes, compared exactly), the nonce and the enciphered value.
// Every write is one transaction, so a crash never leaves half a value and never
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
    // folder or file is refused (see CStoreFolder).
    static std::optional<CValueDatabase> OpenExisting(const CStoreLocation& location);
    // The database, its folders and its file created owner-only when missing.
    static std::optional<CValueDatabase> OpenForWriting(const CStoreLocation& location);

    // The value deciphered, or none. The caller wipes the result after use.
    std::optional<std::string> Read(std::string_view keyString, std::string_view name);
    bool Write(std::string_view keyString, std::string_view name, std::string_view value);

private:
    explicit CValueDatabase(sqlite3* database) : m_database(database) {}
    static std::optional<CValueDatabase> Open(const CStoreLocation& location, CStoreFolder::Access access);
    bool Execute(const char* sql);
    bool IsSound();
    bool HoldsValues();
    // The salt of the database's key. Only a database without values gets a new one:
    // with values, a missing or damaged salt fails the write, since a new salt would
    // make every earlier value unreadable for good.
    std::optional<std::vector<unsigned char>> SaltForWriting();

    sqlite3* m_database = nullptr;
};
