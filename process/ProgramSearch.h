#pragma once

#include <optional>
#include <string>

// Finds the program a command names, the way the original platform looks for it:
// first in the folder of the running program, then in each folder of PATH. The
// current directory is never searched, neither implicitly nor through an empty or
// relative PATH entry, so a file planted there cannot stand in for a command. A name
// holding a slash is a path and is taken as it is.
std::optional<std::string> FindProgram(const std::string& name, const std::string& programFolder,
                                       const char* path);

// The same with the running program's folder and this process's PATH.
std::optional<std::string> FindProgram(const std::string& name);
