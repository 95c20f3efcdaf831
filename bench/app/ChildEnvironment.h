#pragma once

#include <string>
#include <vector>

// This process's environment for a window program on the given display, talking to
// the wireless service at the given system-bus address; a Qt platform chosen for
// tests (offscreen) is dropped so the program opens a real window.
std::vector<std::string> ChildEnvironment(const std::string& display, const std::string& systemBusAddress);
