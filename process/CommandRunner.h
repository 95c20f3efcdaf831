#pragma once

#include <string>

// Runs one command line and returns when it has ended; the result is the creation
// result (nonzero when a child was started).
class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;
    // The command reads nothing on its standard input.
    virtual int Run(std::string commandLine) = 0;
    // The command reads standardInput on its standard input: a secret that must stay
    // off the command line.
    virtual int RunWithInput(std::string commandLine, std::string standardInput) = 0;
};
