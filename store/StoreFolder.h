#pragma once

#include "store/StoreLocation.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

// The store's folder and database file, checked on the way in so that nobody else
// can read or replace what the store writes. The folders below the configuration
// home are opened one at a time with O_NOFOLLOW: a symbolic link, a folder of
// another user or a file in their place is refused with an Error entry; missing
// ones are made 0700 when writing; one of ours open to others is narrowed to 0700.
// The database file likewise must be a regular file of ours with one name; it is
// narrowed to owner-only rights. SQLite then opens it by path, and the path is
// checked to still name the same folder and file.
class CStoreFolder {
public:
    enum class Access { Read, Write };

    // The folder; none when it is missing for a read, or refused (logged).
    static std::optional<CStoreFolder> Open(const CStoreLocation& location, Access access);

    ~CStoreFolder();
    CStoreFolder(const CStoreFolder&) = delete;
    CStoreFolder& operator=(const CStoreFolder&) = delete;
    CStoreFolder(CStoreFolder&& other) noexcept;
    CStoreFolder& operator=(CStoreFolder&&) = delete;

    // A marker file of the store's beside its database (a remembered choice, never a
    // secret): present when it is a regular file of the user's in the checked folder.
    static bool HoldsMarker(const CStoreLocation& location, const char* name);
    // Writes the marker owner-only, making the folder when missing; false when the
    // folder is refused or the file cannot be written.
    static bool PutMarker(const CStoreLocation& location, const char* name, const std::string& text);

    // Checks the database file, creating it empty (owner-only) for a write. False
    // when it is missing for a read, or refused (logged).
    bool CheckDatabase();
    // After a read's successful check: the file's identity, and its descriptor, which
    // the caller then owns (see CReadConnections).
    dev_t DatabaseDevice() const { return m_database ? m_database->device : 0; }
    ino_t DatabaseInode() const { return m_database ? m_database->inode : 0; }
    int TakeDatabaseDescriptor() { return std::exchange(m_databaseDescriptor, -1); }
    // True while the folder's and the database's paths still lead to what was
    // checked, so that what SQLite opened by path is the file checked here.
    bool PathsStillMatch() const;

private:
    CStoreFolder(const CStoreLocation& location, Access access, int descriptor);

    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
    };

    const CStoreLocation& m_location;
    Access m_access;
    int m_descriptor = -1;
    Identity m_folder;
    std::optional<Identity> m_database;
    int m_databaseDescriptor = -1;
};
