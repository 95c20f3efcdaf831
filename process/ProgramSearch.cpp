#include "process/ProgramSearch.h"

#include "log/LogFile.h"

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsRunnableFile(const std::string& candidate) {
    struct stat info {};
    return stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(candidate.c_str(), X_OK) == 0;
}

std::string JoinPath(std::string_view folder, const std::string& name) {
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/')
        joined.push_back('/');
    return joined + name;
}

// What execvp searches when PATH is not set at all.
std::string DefaultPath() {
    const size_t length = confstr(_CS_PATH, nullptr, 0);
    std::string value(length, '\0');
    if (length > 0)
        confstr(_CS_PATH, value.data(), length);
    value.resize(value.empty() ? 0 : length - 1);
    return value;
}

} // namespace

std::optional<std::string> FindProgram(const std::string& name, const std::string& programFolder,
                                       const char* path) {
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (IsRunnableFile(name))
            return name;
        return std::nullopt;
    }

    if (!programFolder.empty() && programFolder.front() == '/') {
        const std::string candidate = JoinPath(programFolder, name);
        if (IsRunnableFile(candidate))
            return candidate;
    }

    const std::string folders = path ? std::string(path) : DefaultPath();
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string_view folder(folders.data() + start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            const std::string candidate = JoinPath(folder, name);
            if (IsRunnableFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> FindProgram(const std::string& name) {
    return FindProgram(name, CLogFile::ProgramFolder(), std::getenv("PATH"));
}
