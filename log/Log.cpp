#include "Log.h"

#include "LogFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

std::ostringstream g_logStream;
std::string g_logText;
std::mutex g_logStreamLock;

namespace {

constexpr size_t kMessageBuffer = 2048;   // at most 2047 characters of message
constexpr size_t kErrorTextBuffer = 1024; // the composed error text stops at 1023

struct Message {
    char text[kMessageBuffer] = {};
};

// The first length bytes of text, less a character the limit cut in two: the
// outside texts in a message are escaped into valid UTF-8, and a cut must not leave
// the first bytes of a Japanese character (or any other) alone in the log.
size_t WholeCharacters(const char* text, size_t length) {
    for (size_t back = 1; back <= 4 && back <= length; ++back) {
        const auto byte = static_cast<unsigned char>(text[length - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: the character starts further back
        const size_t bytes = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return bytes > back ? length - back : length;
    }
    return length;
}

Message Format(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
Message Format(const char* format, va_list args) {
    Message message;
    const int length = std::vsnprintf(message.text, sizeof message.text, format, args);
    if (length < static_cast<int>(sizeof message.text))
        return message;
    // A message cut at its limit keeps the line end its format ends with, so that an
    // overlong text (a name the bus made up) cannot draw the next entry onto its line.
    const size_t formatLength = std::strlen(format);
    const bool lineEnd = formatLength > 0 && format[formatLength - 1] == '\n';
    size_t kept = WholeCharacters(message.text, sizeof message.text - (lineEnd ? 2 : 1));
    if (lineEnd)
        message.text[kept++] = '\n';
    message.text[kept] = '\0';
    return message;
}

void SendToDebugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace

void LogInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Message message = Format(format, args);
    va_end(args);
    CLogFile::Instance().Info(message.text);
    SendToDebugOutput(message.text);
}

void LogError(const char* format, ...) {
    const int code = errno;
    va_list args;
    va_start(args, format);
    const Message message = Format(format, args);
    va_end(args);

    char systemBuffer[256] = {};
    const char* systemText = strerror_r(code, systemBuffer, sizeof systemBuffer);
    if (systemText == nullptr)
        systemText = "";

    // "[%d]:%s :%s", cut at the composed text's limit.
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for
    // a literal added to a temporary string.
    std::string composed("[");
    composed.append(std::to_string(code)).append("]:").append(systemText).append(" :").append(message.text);
    if (composed.size() > kErrorTextBuffer - 1) {
        const bool lineEnd = composed.back() == '\n';
        composed.resize(WholeCharacters(composed.data(), kErrorTextBuffer - (lineEnd ? 2 : 1)));
        if (lineEnd)
            composed += '\n';
    }
    CLogFile::Instance().Error(composed);
    SendToDebugOutput(composed.c_str());
}

void LogErrorEntry(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Message message = Format(format, args);
    va_end(args);
    CLogFile::Instance().Error(message.text);
    SendToDebugOutput(message.text);
}

void DebugOutput(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Message message = Format(format, args);
    va_end(args);
    SendToDebugOutput(message.text);
}

std::string FlushLogStream() {
    g_logText = g_logStream.str();
    CLogFile::Instance().Info(g_logText);
    SendToDebugOutput(g_logText.c_str());
    g_logStream.str(std::string());
    g_logStream.clear();
    return g_logText;
}
