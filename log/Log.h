#pragma once

#include <mutex>
#include <sstream>
#include <string>

// The printf-style front-ends of the log. Each writes one entry and then sends the
// same text to standard error, which stands in for a debugger's output. A message is
// cut at 2047 bytes, never within a UTF-8 character, and keeps its line end. A text
// that comes from outside (NetworkManager, a scan, the user) is passed through
// EscapeText (base/EscapeText.h) before it is handed in, so that it can neither end
// the entry early (a zero byte through %s) nor split or forge one.
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prefixes the message with errno, read before anything else, and its strerror text:
// "[code]:system text :message".
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An Error entry of the message alone, for failures that have no system error code.
void LogErrorEntry(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Standard error only, never the log: a trace for whoever runs the program from a
// terminal (which call failed, on which object, with which error name), kept out of
// the log's fixed set of entries. Also what the stand-ins, which keep no log, use.
void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The shared composition stream. A writer holds g_logStreamLock from its first
// insertion into g_logStream until FlushLogStream has emptied it again; CLogFile's
// own lock is only ever taken inside this one.
extern std::ostringstream g_logStream;
extern std::string g_logText;
extern std::mutex g_logStreamLock;

// Caller holds g_logStreamLock. Logs the composed text as one Info entry, unformatted
// (a per-cent sign stays as it is), empties the stream and returns the text logged.
std::string FlushLogStream();
