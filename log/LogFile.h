#pragma once

#include "log/LogFileOpener.h"

#include <mutex>
#include <string>
#include <string_view>

// The one diagnostic log of the process: "wifiLogFile.log" beside the executable (or in
// the user's state folder when that is not writable; CLogFileOpener says which and how
// it is protected), appended to across runs. Each entry is "timestamp  [LEVEL]: text";
// the text brings its own line feed. Every entry is written out whole as it is made,
// so a crash or a kill still leaves everything logged before it on disk.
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

    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

private:
    CLogFile();
    ~CLogFile();

    std::string Timestamp() const;
    void WriteEntry(const std::string& prefixedText);

    // -1 when no log can be written: entries are then dropped silently.
    int m_file = -1;
    std::mutex m_lock;
    int m_verbosity = 4;
    int m_target = 3;
};
