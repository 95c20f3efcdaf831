#pragma once

#include <string>

// Runs one command line and returns when it has ended; the result is the creation
// result (nonzero when a child was started).
class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;
    virtual int Run(std::string commandLine) = 0;
};
