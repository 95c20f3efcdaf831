#pragma once

#include "log/LogFileOpener.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

// The one diagnostic log of the process: "wifiLogFile.log" beside the executable (or in
// the user's state folder when that is not writable; CLogFileOpener says which and how
// it is protected), appended to across runs. Each entry is "timestamp  [LEVEL]: text";
// the text brings its own line feed. Every entry is written out whole as it is made,
// so a crash or a kill still leaves everything logged before it on disk.
//
// Two rules keep one run from filling the disk. The file is rotated as soon as an
// entry takes it past CLogFileOpener::kRotateSize, as it is at start. And an entry
// that comes again and again, each time within kRepeatGap of the one before (a flood
// of one bus signal, an error per keystroke), is written in full kRepeatsInFull times
// (so a short series, such as seven commands failing alike, stays whole); the further
// copies are counted and logged as one entry, "text (repeated 4,312 times)", stamped
// with the time of the last copy: when a different entry comes, when the same one
// comes again after a pause, at the end of the run, and at least every
// kRepeatReportPeriod while the series lasts.
class CLogFile {
public:
    static CLogFile& Instance();

    void Info(std::string_view text);
    void Error(std::string_view text);
    void WriteStartBanner();

    // The folder the log lives in: the executable's own, with a trailing slash.
    static std::string ProgramFolder();

    static constexpr const char* kFileName = CLogFileOpener::kFileName;
    static constexpr const char* kBanner =
        "<=============================== START OF PROGRAM ===============================>\n";

    static constexpr int kRepeatsInFull = 10;
    static constexpr std::chrono::seconds kRepeatGap{2};
    static constexpr std::chrono::seconds kRepeatReportPeriod{60};

    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

private:
    CLogFile();
    ~CLogFile();

    // The entry as it came last, and how often it has come since.
    struct Repeat {
        std::string prefixedText;
        std::chrono::steady_clock::time_point lastSeen;
        std::chrono::steady_clock::time_point countedSince;
        std::time_t lastTime = 0;
        int seen = 0;
        unsigned long long counted = 0; // copies not written, since countedSince
    };

    static std::string Timestamp(std::time_t when);
    void WriteEntry(const std::string& prefixedText);
    // The caller holds m_lock.
    void WriteCountedRepeats();
    void Append(std::time_t when, const std::string& prefixedText);

    // -1 when no log can be written: entries are then dropped silently.
    int m_file = -1;
    // The folder m_file lives in, for rotating it; -1 with m_file.
    int m_folder = -1;
    std::mutex m_lock;
    Repeat m_repeat;
};
