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

Message Format(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
Message Format(const char* format, va_list args) {
    Message message;
    const int length = std::vsnprintf(message.text, sizeof message.text, format, args);
    // A message cut at its limit keeps the line end its format ends with, so that an
    // overlong text (a name the bus made up) cannot draw the next entry onto its line.
    const size_t formatLength = std::strlen(format);
    if (length >= static_cast<int>(sizeof message.text) && formatLength > 0 &&
        format[formatLength - 1] == '\n')
        message.text[sizeof message.text - 2] = '\n';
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
        composed.resize(kErrorTextBuffer - 1);
        if (lineEnd)
            composed.back() = '\n';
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
