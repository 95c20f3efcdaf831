#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The Wi-Fi key of a restart from the command line, read from a descriptor (standard
// input): the only way in for it, since a command line and the environment are
// readable by every process of the user (/proc/PID/cmdline, /proc/PID/environ).
//
// Reads up to the first line feed or the end of the input; a carriage return before the
// line feed is dropped, so a key piped from `echo` or typed with Enter arrives as it was
// meant. At a terminal the typing is not echoed, and `prompt` goes to standard error
// first. None when more than kMaxKeyInput bytes come before either, or the descriptor
// cannot be read. The caller wipes the key after use (WipeString).
std::optional<std::string> ReadKeyFromInput(int descriptor, const std::string& prompt);

// Far more than any Wi-Fi key (64 bytes at most); input beyond it is not a key.
inline constexpr std::size_t kMaxKeyInput = 1024;
