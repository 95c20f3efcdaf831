#include "platform/cryptoreg/StoreLocation.h"

#include "platform/cryptoreg/CryptoReg.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSoftwarePrefix = "SOFTWARE\\";
constexpr const char* kDatabaseName = "values.sqlite";

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return std::string();
    return std::string(home) + "/.config";
}

std::optional<std::vector<std::string>> FolderNames(const std::string& subKeyPath) {
    const size_t prefixLength = std::char_traits<char>::length(kSoftwarePrefix);
    // Registry key names ignore letter case.
    if (subKeyPath.size() <= prefixLength ||
        strncasecmp(subKeyPath.c_str(), kSoftwarePrefix, prefixLength) != 0)
        return std::nullopt;
    std::vector<std::string> names;
    size_t start = prefixLength;
    while (start <= subKeyPath.size()) {
        size_t end = subKeyPath.find('\\', start);
        if (end == std::string::npos)
            end = subKeyPath.size();
        std::string name = subKeyPath.substr(start, end - start);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return std::nullopt;
        names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

} // namespace

std::optional<CStoreLocation> CStoreLocation::Resolve(uint32_t rootKey, const std::string& subKeyPath) {
    if (rootKey != CRYPTOREG_HKEY_CURRENT_USER)
        return std::nullopt;
    const std::optional<std::vector<std::string>> names = FolderNames(subKeyPath);
    CStoreLocation location;
    location.m_configHome = ConfigHome();
    if (!names || location.m_configHome.empty())
        return std::nullopt;
    location.m_folder = location.m_configHome;
    for (const std::string& name : *names)
        location.m_folder += "/" + name;
    location.m_databasePath = location.m_folder + "/" + kDatabaseName;
    return location;
}

bool CStoreLocation::CreateFolders() const {
    // Every missing folder on the way is made, the configuration home included,
    // which a fresh account may lack; existing ones keep their permissions.
    size_t start = 1;
    while (start <= m_folder.size()) {
        size_t end = m_folder.find('/', start);
        if (end == std::string::npos)
            end = m_folder.size();
        const std::string path = m_folder.substr(0, end);
        start = end + 1;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return stat(m_folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
