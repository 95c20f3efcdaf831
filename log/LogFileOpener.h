#pragma once

#include <string>
#include <sys/types.h>

// Finds and opens the log file so that nobody else can choose what we write to.
//
// The log lives beside the executable. Where that folder is not writable by us (a
// system-wide installation), it lives in $XDG_STATE_HOME/Tolvane/ instead
// (~/.local/state/Tolvane/ when that is unset), each folder we make there 0700.
//
// The file is opened without following a symlink and without blocking on a FIFO, and
// used only when it is a regular file of ours with no other name (a planted hard link
// would send our lines into someone's file); it is made 0600, since its lines tell
// the length of every saved key. A file over kRotateSize becomes "wifiLogFile.log.1",
// replacing an older one, and a new log begins. The descriptor is close-on-exec, so
// nothing we start inherits it.
class CLogFileOpener {
public:
    static constexpr off_t kRotateSize = 10 * 1024 * 1024;
    static constexpr const char* kFileName = "wifiLogFile.log";
    static constexpr const char* kEarlierFileName = "wifiLogFile.log.1";

    // programFolder ends in a slash. Returns the open descriptor, or -1 when no log
    // can be written; the program works on without one.
    static int Open(const std::string& programFolder);

private:
    static int OpenStateFolder();
    // The log inside an open folder, rotated when too large.
    static int OpenIn(int folder);
    // The log inside an open folder as it stands; -1 unless it is safe to write.
    static int OpenChecked(int folder, off_t& size);
    // One folder below parent, made 0700 when missing; -1 for a symlink or a folder
    // that is not ours. ownFolder: a folder only we use, narrowed to 0700 if wider.
    static int OpenSubfolder(int parent, const char* name, bool ownFolder);
};
