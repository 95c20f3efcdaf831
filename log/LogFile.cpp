#include "LogFile.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <locale.h>
#include <unistd.h>

namespace {

// The time format must not follow whatever locale the desktop session sets (a
// Japanese LC_TIME would turn %X into "13時04分05秒"), and switching the process
// locale per entry is not thread-safe. A private C locale object gives HH:MM:SS.
locale_t TimestampLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

CLogFile& CLogFile::Instance() {
    static CLogFile log;
    return log;
}

std::string CLogFile::ProgramFolder() {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return "./";
    std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
}

CLogFile::CLogFile() {
    TimestampLocale();
    m_file = CLogFileOpener::Open(ProgramFolder());
}

CLogFile::~CLogFile() {
    if (m_file >= 0)
        close(m_file);
}

void CLogFile::Info(std::string_view text) {
    if (m_verbosity < 2)
        return;
    WriteEntry(std::string("[INFO]: ").append(text));
}

void CLogFile::Error(std::string_view text) {
    WriteEntry(std::string("[ERROR]: ").append(text));
}

void CLogFile::WriteStartBanner() {
    WriteEntry(std::string("[ALWAYS]: ") + kBanner);
}

std::string CLogFile::Timestamp() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[80] = {};
    strftime_l(buffer, sizeof buffer, "%Y-%m-%d.%X", &local, TimestampLocale());
    return buffer;
}

void CLogFile::WriteEntry(const std::string& prefixedText) {
    std::lock_guard<std::mutex> guard(m_lock);
    (void)m_target;
    if (m_file < 0)
        return;
    const std::string entry = Timestamp() + "  " + prefixedText;
    // A failed write (disk full) is dropped like an unopened log.
    size_t done = 0;
    while (done < entry.size()) {
        const ssize_t count = write(m_file, entry.data() + done, entry.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        done += static_cast<size_t>(count);
    }
}
