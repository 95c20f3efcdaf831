#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command line into arguments the way Windows programs split theirs, so a
// command written for that platform reaches the program with the same arguments:
// blanks and tabs separate; double quotes group and are dropped; 2n backslashes
// before a quote give n backslashes and a quote that opens or closes a group, 2n+1
// give n backslashes and a literal quote; backslashes elsewhere are literal; a
// doubled quote inside a group is a literal quote. No shell ever sees the line.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Quotes one argument so that SplitCommandLine returns it whole and unchanged,
// whatever blanks, quotes, backslashes or other bytes it holds (line feeds, bytes
// that are not UTF-8). Only a zero byte cannot reach a program: its argument ends there.
std::string QuoteArgument(std::string_view argument);
