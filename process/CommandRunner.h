#pragma once

#include <chrono>
#include <string>
#include <utility>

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
    // The same with a time limit of its own, for a command that may wait for a person.
    virtual int RunWithInputFor(std::string commandLine, std::string standardInput,
                                std::chrono::seconds limit) {
        (void)limit;
        return RunWithInput(std::move(commandLine), std::move(standardInput));
    }
    // The exit code of the last command run; -1 when no child was made or it is not
    // known. kExitAccessDenied (process/ExitCodes.h) says it was not allowed.
    virtual int LastExitCode() const { return -1; }
};
