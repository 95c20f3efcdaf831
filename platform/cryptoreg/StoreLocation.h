#pragma once

#include <optional>
#include <string>

// Maps a root key and sub-key path to the folder and database file of the store:
// HKEY_CURRENT_USER "SOFTWARE\A\B" is <config home>/A/B/values.sqlite. Only the
// current user's root is served; a path whose parts could leave that folder
// ("..", ".", a slash, an empty part) is refused rather than cleaned up.
class CStoreLocation {
public:
    static std::optional<CStoreLocation> Resolve(uint32_t rootKey, const std::string& subKeyPath);

    const std::string& Folder() const { return m_folder; }
    const std::string& DatabasePath() const { return m_databasePath; }

    // Creates the missing folders, each readable by the user alone. False on failure.
    bool CreateFolders() const;

private:
    std::string m_configHome;
    std::string m_folder;
    std::string m_databasePath;
};
