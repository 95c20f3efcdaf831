#pragma once

#include "process/CommandRunner.h"
#include "process/HiddenCommand.h"

#include <utility>

// The real runner: hidden child processes, each result logged.
class CHiddenCommandRunner : public ICommandRunner {
public:
    int Run(std::string commandLine) override {
        return Keep(RunHiddenCommandFor(std::move(commandLine), std::nullopt, kCommandTimeLimit));
    }
    int RunWithInput(std::string commandLine, std::string standardInput) override {
        return RunWithInputFor(std::move(commandLine), std::move(standardInput), kCommandTimeLimit);
    }
    int RunWithInputFor(std::string commandLine, std::string standardInput,
                        std::chrono::seconds limit) override {
        return Keep(RunHiddenCommandFor(std::move(commandLine), std::move(standardInput), limit));
    }
    int LastExitCode() const override { return m_lastExitCode; }

private:
    int Keep(const HiddenCommandResult& result) {
        m_lastExitCode = result.created ? result.exitCode : -1;
        return result.created;
    }

    int m_lastExitCode = -1;
};
