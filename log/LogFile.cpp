#include "LogFile.h"

#include <cerrno>
#include <climits>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The time format must not follow whatever locale the desktop session sets (a
// Japanese LC_TIME would turn %X into "13時04分05秒"), and switching the process
// locale per entry is not thread-safe. A private C locale object gives HH:MM:SS.
locale_t TimestampLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// 4312 as "4,312".
std::string WithThousandsSeparators(unsigned long long count) {
    std::string digits = std::to_string(count);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), 1, ',');
    return digits;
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
    const CLogFileOpener::OpenLog log = CLogFileOpener::Open(ProgramFolder());
    m_file = log.file;
    m_folder = log.folder;
}

CLogFile::~CLogFile() {
    std::lock_guard<std::mutex> guard(m_lock);
    WriteCountedRepeats();
    if (m_file >= 0)
        close(m_file);
    if (m_folder >= 0)
        close(m_folder);
}

void CLogFile::Info(std::string_view text) {
    WriteEntry(std::string("[INFO]: ").append(text));
}

void CLogFile::Error(std::string_view text) {
    WriteEntry(std::string("[ERROR]: ").append(text));
}

void CLogFile::WriteStartBanner() {
    WriteEntry(std::string("[ALWAYS]: ") + kBanner);
}

std::string CLogFile::Timestamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[80] = {};
    strftime_l(buffer, sizeof buffer, "%Y-%m-%d.%X", &local, TimestampLocale());
    return buffer;
}

void CLogFile::WriteEntry(const std::string& prefixedText) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto tick = std::chrono::steady_clock::now();
    const std::time_t now = std::time(nullptr);
    if (m_repeat.seen > 0 && prefixedText == m_repeat.prefixedText &&
        tick - m_repeat.lastSeen <= kRepeatGap) {
        m_repeat.lastSeen = tick;
        if (m_repeat.seen < kRepeatsInFull) {
            ++m_repeat.seen;
            Append(now, prefixedText);
            return;
        }
        if (m_repeat.counted == 0)
            m_repeat.countedSince = tick;
        ++m_repeat.counted;
        m_repeat.lastTime = now;
        if (tick - m_repeat.countedSince >= kRepeatReportPeriod)
            WriteCountedRepeats();
        return;
    }
    WriteCountedRepeats();
    m_repeat.prefixedText = prefixedText;
    m_repeat.lastSeen = tick;
    m_repeat.seen = 1;
    Append(now, prefixedText);
}

void CLogFile::WriteCountedRepeats() {
    if (m_repeat.counted == 0)
        return;
    // The entry's own text with the count before its line end; stamped with the time
    // of the last copy counted, so that it stays in order with what came meanwhile.
    std::string text = m_repeat.prefixedText;
    const bool lineEnd = !text.empty() && text.back() == '\n';
    if (lineEnd)
        text.pop_back();
    text.append(" (repeated ").append(WithThousandsSeparators(m_repeat.counted)).append(" times)");
    if (lineEnd)
        text += '\n';
    m_repeat.counted = 0;
    Append(m_repeat.lastTime, text);
}

void CLogFile::Append(std::time_t when, const std::string& prefixedText) {
    if (m_file < 0)
        return;
    const std::string entry = Timestamp(when) + "  " + prefixedText;
    // A failed write (disk full) is dropped like an unopened log.
    size_t done = 0;
    while (done < entry.size()) {
        const ssize_t count = write(m_file, entry.data() + done, entry.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
    // Measured on the file rather than counted, as the single-instance check's second
    // process appends to the same file.
    struct stat status {};
    if (fstat(m_file, &status) == 0 && status.st_size > CLogFileOpener::kRotateSize)
        m_file = CLogFileOpener::Rotate(m_folder, m_file);
}
