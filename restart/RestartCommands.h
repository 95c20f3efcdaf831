#pragma once

#include <string>
#include <vector>

// One step of the restart: the command line to run and the pause after it.
struct RestartStep {
    std::string commandLine;
    int pauseMs;
};

// The seven steps in their order: disconnect, adapter off, adapter restart, the
// SSID's key, connect, adapter off, adapter on. The SSID and the password are each
// quoted so that the command-line split hands them to netsh whole and unchanged.
// The result carries the password: wipe it after use.
std::vector<RestartStep> BuildRestartSteps(const std::string& ssid, const std::string& password);
