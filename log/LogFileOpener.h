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
// replacing an older one, and a new log begins: at start, and whenever the log has
// grown past it during a run. Where the older one cannot be replaced, the log begins
// again in place instead. The descriptors are close-on-exec, so nothing we start
// inherits them.
class CLogFileOpener {
public:
    static constexpr off_t kRotateSize = 10 * 1024 * 1024;
    static constexpr const char* kFileName = "wifiLogFile.log";
    static constexpr const char* kEarlierFileName = "wifiLogFile.log.1";

    struct OpenLog {
        int file = -1;   // -1 when no log can be written; the program works on without one
        int folder = -1; // the folder it is in, kept for rotating it; -1 with file
    };

    // programFolder ends in a slash.
    static OpenLog Open(const std::string& programFolder);

    // The log open as `file` in `folder` has grown too large: moves it aside as the
    // earlier generation and returns a new log in its place (-1 when none can be
    // opened), closing `file`. When the name no longer belongs to our file (removed or
    // replaced meanwhile), nothing is moved and the name is opened afresh with the
    // usual checks. When the move fails (the earlier generation's name is taken by
    // something that cannot be replaced), `file` is emptied and returned: the log
    // never grows past the limit by much.
    static int Rotate(int folder, int file);

private:
    // Empties `file` for a new log in its place; -1 (and `file` closed) when it cannot.
    static int StartAfresh(int file);
    // Our folder under the user's state home, made when missing; -1 when unusable.
    static int OpenStateFolder();
    // The log inside an open folder, rotated when too large.
    static int OpenIn(int folder);
    // The log inside an open folder as it stands; -1 unless it is safe to write.
    static int OpenChecked(int folder, off_t& size);
    // One folder below parent, made 0700 when missing; -1 for a symlink or a folder
    // that is not ours. ownFolder: a folder only we use, narrowed to 0700 if wider.
    static int OpenSubfolder(int parent, const char* name, bool ownFolder);
};
