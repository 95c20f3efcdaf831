#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

// The one diagnostic log of the process: "wifiLogFile.log" beside the executable,
// appended to across runs. Each entry is "timestamp  [LEVEL]: text"; the text brings
// its own line feed. Every entry is flushed as it is written, so a crash or a kill
// still leaves everything logged before it on disk.
class CLogFile {
public:
    static CLogFile& Instance();

    void Info(std::string_view text);
    void Error(std::string_view text);
    void WriteStartBanner();

    // The folder the log lives in: the executable's own, with a trailing slash.
    static std::string ProgramFolder();

    static constexpr const char* kFileName = "wifiLogFile.log";
    static constexpr const char* kBanner =
        "<=============================== START OF PROGRAM ===============================>\n";

    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

private:
    CLogFile();

    std::string Timestamp() const;
    void WriteEntry(const std::string& prefixedText);

    std::ofstream m_file;
    std::mutex m_lock;
    int m_verbosity = 4;
    int m_target = 3;
};
