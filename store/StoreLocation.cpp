#include "store/StoreLocation.h"

#include "store/CryptoReg.h"

#include <cstdlib>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSoftwarePrefix = "SOFTWARE\\";

std::string FindConfigHome() {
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

std::optional<std::vector<std::string>> SplitFolderNames(const std::string& subKeyPath) {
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
    const std::optional<std::vector<std::string>> names = SplitFolderNames(subKeyPath);
    CStoreLocation location;
    location.m_configHome = FindConfigHome();
    if (!names || location.m_configHome.empty())
        return std::nullopt;
    location.m_folderNames = *names;
    location.m_folder = location.m_configHome;
    for (const std::string& name : *names)
        location.m_folder += "/" + name;
    location.m_databasePath = location.m_folder + "/" + kDatabaseName;
    return location;
}
