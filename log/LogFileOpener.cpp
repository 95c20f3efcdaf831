#include "log/LogFileOpener.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Closes a folder descriptor on every path out.
class FolderHandle {
public:
    explicit FolderHandle(int descriptor) : m_descriptor(descriptor) {}
    ~FolderHandle() {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int Get() const { return m_descriptor; }
    int Release() {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }
    void Reset(int descriptor) {
        if (m_descriptor >= 0)
            close(m_descriptor);
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

} // namespace

CLogFileOpener::OpenLog CLogFileOpener::Open(const std::string& programFolder) {
    FolderHandle folder(-1);
    if (faccessat(AT_FDCWD, programFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        folder.Reset(OpenStateFolder());
    else
        folder.Reset(open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return {};
    const int file = OpenIn(folder.Get());
    if (file < 0)
        return {};
    return {file, folder.Release()};
}

int CLogFileOpener::Rotate(int folder, int file) {
    struct stat ours {};
    struct stat named {};
    if (fstat(file, &ours) == 0 && fstatat(folder, kFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == ours.st_dev && named.st_ino == ours.st_ino &&
        renameat(folder, kFileName, folder, kEarlierFileName) != 0)
        return StartAfresh(file);
    close(file);
    off_t size = 0;
    return OpenChecked(folder, size);
}

int CLogFileOpener::OpenStateFolder() {
    FolderHandle folder(-1);
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is invalid and to be ignored.
    if (state != nullptr && state[0] == '/') {
        // The user's own choice of folder, followed as given; made when missing.
        if (mkdir(state, 0700) != 0 && errno != EEXIST)
            return -1;
        folder.Reset(open(state, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        const std::string home = HomeFolder();
        if (home.empty())
            return -1;
        folder.Reset(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const char* name : {".local", "state"}) {
            if (folder.Get() < 0)
                return -1;
            folder.Reset(OpenSubfolder(folder.Get(), name, false));
        }
    }
    if (folder.Get() < 0)
        return -1;
    return OpenSubfolder(folder.Get(), "Tolvane", true);
}

int CLogFileOpener::OpenSubfolder(int parent, const char* name, bool ownFolder) {
    if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return -1;
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat status {};
    const bool ours = fstat(folder, &status) == 0 && status.st_uid == geteuid() &&
                      (!ownFolder || (status.st_mode & 077) == 0 || fchmod(folder, 0700) == 0);
    if (!ours) {
        close(folder);
        return -1;
    }
    return folder;
}

int CLogFileOpener::OpenIn(int folder) {
    off_t size = 0;
    const int file = OpenChecked(folder, size);
    if (file < 0 || size <= kRotateSize)
        return file;
    // One earlier generation is kept. Renaming moves whatever carries the name (a
    // symlink planted meanwhile moves as a link), never what it points to.
    if (renameat(folder, kFileName, folder, kEarlierFileName) != 0)
        return StartAfresh(file);
    close(file);
    return OpenChecked(folder, size);
}

int CLogFileOpener::StartAfresh(int file) {
    // The earlier generation cannot be replaced (a folder or someone else's file has
    // its name): rather than grow without limit, the log begins again in place, its
    // old content lost. Where even that fails, no more is written.
    if (ftruncate(file, 0) == 0)
        return file;
    close(file);
    return -1;
}

int CLogFileOpener::OpenChecked(int folder, off_t& size) {
    // O_NONBLOCK: a FIFO planted under our name would hold the open until someone reads.
    const int file =
        openat(folder, kFileName,
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (file < 0)
        return -1;
    struct stat status {};
    const bool safe = fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
                      status.st_nlink == 1 && ((status.st_mode & 077) == 0 || fchmod(file, 0600) == 0);
    if (!safe) {
        close(file);
        return -1;
    }
    size = status.st_size;
    return file;
}
