#include "store/ReadConnections.h"

#include <sqlite3.h>

#include <map>
#include <unistd.h>

namespace {

// Long enough for another instance's write to finish, short enough not to hang a window.
constexpr int kBusyTimeoutMs = 10000;

struct Connection {
    dev_t device = 0;
    ino_t inode = 0;
    int descriptor = -1;
    sqlite3* database = nullptr;
};

// Closed when the process ends, so SQLite finishes with each file as usual.
class CConnectionTable : public std::map<std::string, Connection> {
public:
    ~CConnectionTable() {
        for (auto& [path, connection] : *this) {
            sqlite3_close_v2(connection.database);
            close(connection.descriptor);
        }
    }
};

CConnectionTable& Connections() {
    static CConnectionTable connections;
    return connections;
}

sqlite3* OpenForReading(const std::string& path) {
    // Read-write where it may, so it can roll back a write a crash left behind. No
    // symbolic link is followed, and SQLite's journal lives beside the file.
    for (const int mode : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
        sqlite3* database = nullptr;
        if (sqlite3_open_v2(path.c_str(), &database, mode | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(database, kBusyTimeoutMs);
            return database;
        }
        sqlite3_close_v2(database);
    }
    return nullptr;
}

} // namespace

std::mutex& CReadConnections::OperationLock() {
    static std::mutex lock;
    return lock;
}

sqlite3* CReadConnections::For(const std::string& path, dev_t device, ino_t inode, int descriptor) {
    Connection& connection = Connections()[path];
    if (connection.database && connection.device == device && connection.inode == inode) {
        close(descriptor);
        return connection.database;
    }
    if (connection.database) {
        sqlite3_close_v2(connection.database);
        close(connection.descriptor);
    }
    connection = Connection{device, inode, descriptor, OpenForReading(path)};
    return connection.database;
}
