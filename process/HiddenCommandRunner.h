#pragma once

#include "process/CommandRunner.h"
#include "process/HiddenCommand.h"

#include <utility>

// The real runner: hidden child processes, each result logged.
class CHiddenCommandRunner : public ICommandRunner {
public:
    int Run(std::string commandLine) override { return RunHiddenCommand(std::move(commandLine)); }
    int RunWithInput(std::string commandLine, std::string standardInput) override {
        return RunHiddenCommand(std::move(commandLine), std::move(standardInput));
    }
};
