#include "store/StoreFolder.h"

#include "store/StoreLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Rights for others than the owner: the store keeps none of them.
constexpr mode_t kSharedRights = 0077;

// The user never changes within a process; asked once, as the store runs per keystroke.
uid_t User() {
    static const uid_t user = geteuid();
    return user;
}

void Close(int descriptor) {
    if (descriptor >= 0)
        close(descriptor);
}

// Makes every missing folder of the configuration home, which a fresh account may
// lack, owner-only; existing ones are the user's own business.
bool MakeConfigHome(const std::string& path) {
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (mkdir(path.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        start = end + 1;
    }
    return true;
}

int OpenConfigHome(const std::string& path, CStoreFolder::Access access) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int descriptor = open(path.c_str(), flags);
    if (descriptor < 0 && errno == ENOENT && access == CStoreFolder::Access::Write && MakeConfigHome(path))
        descriptor = open(path.c_str(), flags);
    return descriptor;
}

// Takes group and other rights away; true when there were none or they are gone.
bool Narrow(int descriptor, const struct stat& info, const std::string& path, const char* what) {
    if ((info.st_mode & kSharedRights) == 0)
        return true;
    if (fchmod(descriptor, info.st_mode & 07700 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) == 0) {
        ReportStoreInfo(std::string("The password store's ") + what + " \"" + path +
                        "\" was open to other users; it is now the user's alone");
        return true;
    }
    ReportStoreError(errno, std::string("The password store's ") + what + " \"" + path +
                                "\" is open to other users and cannot be narrowed; the store is not used");
    return false;
}

} // namespace

CStoreFolder::CStoreFolder(const CStoreLocation& location, Access access, int descriptor)
    : m_location(location), m_access(access), m_descriptor(descriptor) {}

CStoreFolder::~CStoreFolder() {
    Close(m_descriptor);
    Close(m_databaseDescriptor);
}

CStoreFolder::CStoreFolder(CStoreFolder&& other) noexcept
    : m_location(other.m_location), m_access(other.m_access),
      m_descriptor(std::exchange(other.m_descriptor, -1)), m_folder(other.m_folder),
      m_database(other.m_database), m_databaseDescriptor(std::exchange(other.m_databaseDescriptor, -1)) {}

std::optional<CStoreFolder> CStoreFolder::Open(const CStoreLocation& location, Access access) {
    int current = OpenConfigHome(location.ConfigHome(), access);
    if (current < 0) {
        if (errno != ENOENT)
            ReportStoreError(errno, "The configuration folder \"" + location.ConfigHome() +
                                        "\" cannot be opened; the password store is not used");
        return std::nullopt;
    }
    std::string path = location.ConfigHome();
    struct stat info {};
    for (const std::string& name : location.FolderNames()) {
        path += "/" + name;
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = openat(current, name.c_str(), flags);
        if (next < 0 && errno == ENOENT && access == Access::Write) {
            if (mkdirat(current, name.c_str(), 0700) == 0 || errno == EEXIST)
                next = openat(current, name.c_str(), flags);
        }
        const int openError = errno;
        Close(current);
        current = next;
        if (current < 0) {
            if (openError == ENOENT && access == Access::Read)
                return std::nullopt; // nothing stored yet
            // O_NOFOLLOW meets a symbolic link as ELOOP, O_DIRECTORY a file as ENOTDIR.
            const bool notAFolder = openError == ELOOP || openError == ENOTDIR;
            ReportStoreError(openError,
                             "The password store's folder \"" + path + "\" " +
                                 (notAFolder ? "is a symbolic link or not a folder" : "cannot be opened") +
                                 "; the store is not used");
            return std::nullopt;
        }
        if (fstat(current, &info) != 0) {
            ReportStoreError(errno, "The password store's folder \"" + path + "\" cannot be examined");
            Close(current);
            return std::nullopt;
        }
        if (info.st_uid != User()) {
            ReportStoreError(EPERM, "The password store's folder \"" + path +
                                        "\" belongs to another user; the store is not used");
            Close(current);
            return std::nullopt;
        }
        if (!Narrow(current, info, path, "folder")) {
            Close(current);
            return std::nullopt;
        }
    }
    CStoreFolder folder(location, access, current);
    folder.m_folder = {info.st_dev, info.st_ino};
    return folder;
}

bool CStoreFolder::HoldsMarker(const CStoreLocation& location, const char* name) {
    const std::optional<CStoreFolder> folder = Open(location, Access::Read);
    struct stat info {};
    return folder && fstatat(folder->m_descriptor, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && info.st_uid == User();
}

bool CStoreFolder::PutMarker(const CStoreLocation& location, const char* name, const std::string& text) {
    const std::optional<CStoreFolder> folder = Open(location, Access::Write);
    if (!folder)
        return false;
    const int descriptor = openat(folder->m_descriptor, name,
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    struct stat info {};
    bool written = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        done += written ? static_cast<size_t>(wrote) : 0;
    }
    return close(descriptor) == 0 && written;
}

bool CStoreFolder::CheckDatabase() {
    const std::string& path = m_location.DatabasePath();
    // O_NONBLOCK: a planted pipe must not stop the open; it is refused below.
    const int flags =
        O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (m_access == Access::Write ? O_RDWR | O_CREAT : O_RDONLY);
    const int descriptor = openat(m_descriptor, CStoreLocation::kDatabaseName, flags, 0600);
    if (descriptor < 0) {
        if (errno == ENOENT && m_access == Access::Read)
            return false;
        ReportStoreError(errno, "The password store's file \"" + path + "\" " +
                                    (errno == ELOOP ? "is a symbolic link" : "cannot be opened") +
                                    "; the store is not used");
        return false;
    }
    struct stat info {};
    const char* refusal = nullptr;
    if (fstat(descriptor, &info) != 0)
        refusal = "cannot be examined";
    else if (!S_ISREG(info.st_mode))
        refusal = "is not a regular file";
    else if (info.st_uid != User())
        refusal = "belongs to another user";
    else if (info.st_nlink != 1)
        refusal = "has other names (hard links)";
    if (refusal)
        ReportStoreError(EPERM,
                         "The password store's file \"" + path + "\" " + refusal + "; the store is not used");
    const bool usable = refusal == nullptr && Narrow(descriptor, info, path, "file");
    if (usable)
        m_database = Identity{info.st_dev, info.st_ino};
    // A write's descriptor is closed before SQLite opens the file: closing one drops
    // every POSIX lock this process holds on the file, and SQLite locks with them. A
    // read's is kept for CReadConnections.
    if (usable && m_access == Access::Read)
        m_databaseDescriptor = descriptor;
    else
        close(descriptor);
    return usable;
}

bool CStoreFolder::PathsStillMatch() const {
    struct stat folder {};
    struct stat database {};
    const bool matches = m_database && stat(m_location.Folder().c_str(), &folder) == 0 &&
                         lstat(m_location.DatabasePath().c_str(), &database) == 0 &&
                         folder.st_dev == m_folder.device && folder.st_ino == m_folder.inode &&
                         database.st_dev == m_database->device && database.st_ino == m_database->inode;
    if (!matches)
        ReportStoreError(ESTALE, "The password store's folder \"" + m_location.Folder() +
                                     "\" changed while it was opened; the store is not used");
    return matches;
}
