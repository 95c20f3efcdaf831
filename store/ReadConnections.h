#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

struct sqlite3;

// Read connections kept open between calls, one per database file: a recall runs on
// every keystroke, and opening SQLite costs more than the read. Each call still
// checks the folder and file first (CStoreFolder); a connection serves only while
// the checked file is the very one it was opened on, which its kept descriptor
// guarantees (an inode held open is never reused for another file).
class CReadConnections {
public:
    // Held through every store operation, so a shared connection serves one call at a
    // time, and no descriptor the check closes can drop a lock another call holds.
    static std::mutex& OperationLock();

    // The connection for the checked file, opened when the file is new to this
    // process; null when SQLite cannot open it. descriptor is the check's open
    // descriptor of the file: kept with a new connection, else closed.
    static sqlite3* For(const std::string& path, dev_t device, ino_t inode, int descriptor);
};
