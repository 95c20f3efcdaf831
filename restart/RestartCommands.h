#pragma once

#include <optional>
#include <string>
#include <vector>

// One step of the restart: the command line to run, the pause after it, and what the
// command reads on its standard input (none: nothing).
struct RestartStep {
    std::string commandLine;
    int pauseMs;
    std::optional<std::string> standardInput;
};

// The seven steps in their order: disconnect, adapter off, adapter restart, the
// SSID's key, connect, adapter off, adapter on. The SSID (bytes) is quoted so that
// the command-line split hands it to netsh whole and unchanged; one holding a zero
// byte, which no command line can carry, goes as ssidhex= and hexadecimal digits. The password is on no
// command line, where any local user could read it: step 4 says keyMaterial=* and
// carries the password as its standard input. Wipe that input after use.
std::vector<RestartStep> BuildRestartSteps(const std::string& ssid, const std::string& password);
