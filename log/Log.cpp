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

void SendToDebugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

} // namespace

void LogInfo(const char* format, ...) {
    char message[kMessageBuffer] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    CLogFile::Instance().Info(message);
    SendToDebugOutput(message);
}

void LogError(const char* format, ...) {
    const int code = errno;
    char message[kMessageBuffer] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    char systemBuffer[256] = {};
    const char* systemText = strerror_r(code, systemBuffer, sizeof systemBuffer);
    if (systemText == nullptr)
        systemText = "";

    // "[%d]:%s :%s", cut at the composed text's limit.
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap (-Wrestrict) for
    // a literal added to a temporary string.
    std::string composed("[");
    composed.append(std::to_string(code)).append("]:").append(systemText).append(" :").append(message);
    if (composed.size() > kErrorTextBuffer - 1)
        composed.resize(kErrorTextBuffer - 1);
    CLogFile::Instance().Error(composed);
    SendToDebugOutput(composed.c_str());
}

std::string FlushLogStream() {
    g_logText = g_logStream.str();
    CLogFile::Instance().Info(g_logText);
    SendToDebugOutput(g_logText.c_str());
    g_logStream.str(std::string());
    g_logStream.clear();
    return g_logText;
}
