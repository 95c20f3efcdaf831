#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Maps a root key and sub-key path to the folder and database file of the store:
// HKEY_CURRENT_USER "SOFTWARE\A\B" is <config home>/A/B/values.sqlite. Only the
// current user's root is served; a path whose parts could leave that folder
// ("..", ".", a slash, an empty part) is refused rather than cleaned up.
class CStoreLocation {
public:
    static std::optional<CStoreLocation> Resolve(uint32_t rootKey, const std::string& subKeyPath);

    static constexpr const char* kDatabaseName = "values.sqlite";

    // $XDG_CONFIG_HOME, else ~/.config: the user's own choice, so it may be a link.
    const std::string& ConfigHome() const { return m_configHome; }
    // The folders below the configuration home, outermost first.
    const std::vector<std::string>& FolderNames() const { return m_folderNames; }
    const std::string& Folder() const { return m_folder; }
    const std::string& DatabasePath() const { return m_databasePath; }

private:
    std::string m_configHome;
    std::vector<std::string> m_folderNames;
    std::string m_folder;
    std::string m_databasePath;
};
