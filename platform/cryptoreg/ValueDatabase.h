#pragma once

#include <optional>
#include <string>
#include <string_view>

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

    // An existing database; none when there is no file or it cannot be opened.
    static std::optional<CValueDatabase> OpenExisting(const std::string& path);
    // The database, its file created empty (owner-only) when missing.
    static std::optional<CValueDatabase> OpenForWriting(const std::string& path);

    // The value deciphered, or none. The caller wipes the result after use.
    std::optional<std::string> Read(std::string_view keyString, std::string_view name);
    bool Write(std::string_view keyString, std::string_view name, std::string_view value);

private:
    explicit CValueDatabase(sqlite3* database) : m_database(database) {}
    bool Execute(const char* sql);
    bool IsSound();
    // The first write of a database draws its salt; later ones keep it.
    bool StoreSaltOnce();

    sqlite3* m_database = nullptr;
};
