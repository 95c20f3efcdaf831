#pragma once

#include <chrono>
#include <optional>
#include <string>

// A command that has not ended this long after its start is stopped: its process
// group is sent SIGTERM, and SIGKILL kCommandStopGrace later. Nothing the restart runs
// takes more than a few seconds; one that hangs must not hold the restart for ever.
inline constexpr std::chrono::seconds kCommandTimeLimit{30};
inline constexpr std::chrono::seconds kCommandStopGrace{2};

// Runs one command line as a hidden child: split like a Windows command line, the
// program looked for in our own folder and then along PATH, standard streams on
// /dev/null. Returns once the child has ended, after logging one Info entry
// "Return=%d, dwExitCode=%d" with 1 and the exit code (128 + signal number when a
// signal ended it), or with 0 and -1 when no child could be made. A child stopped at
// the time limit gets an Error entry saying so just before that. The line itself
// is never logged, and our copy of it is wiped, because it may carry a Wi-Fi key.
//
// The child leads a process group of its own, so whatever it starts is stopped with it,
// and the group is ended with the program. On a thread that runs a Qt event loop the
// wait happens in a local loop that excludes user input, so the window keeps painting
// while nothing reaches its controls; elsewhere it simply blocks.
int RunHiddenCommand(std::string commandLine);

// The same, but the child reads standardInput on its standard input instead of
// /dev/null: the way to hand a command a secret, such as a Wi-Fi key, that must not
// show on any command line, where every local user can read it. Standard input is a
// socket, and the input goes into it only after the child has asked for it by
// writing one byte there, once it has made itself undumpable (see CChildProcess); a
// child that never asks, or does not read it all, gets an Error entry saying so, and
// cannot hold us up. Our copies are wiped.
int RunHiddenCommand(std::string commandLine, std::string standardInput);

// What became of one hidden command.
struct HiddenCommandResult {
    int created = 0;    // 1 when a child was made
    int exitCode = -1;  // as logged
    std::string output; // its last line of output as logged, or empty
};

// RunHiddenCommand with its own time limit instead of kCommandTimeLimit (for a command
// that may wait for a person, such as one asking for an administrator's password)
// and the whole result. Like both above, it also keeps the child's last line of output
// (standard output and error): cut to COutputTail::kLineLimit bytes, control
// characters escaped, and any occurrence of standardInput (a key) masked with
// asterisks. It is logged in an Info entry "Output: ..." after the "Return=..." entry.
HiddenCommandResult RunHiddenCommandFor(std::string commandLine, std::optional<std::string> standardInput,
                                        std::chrono::seconds timeLimit);

// The same two, also handing over the exit code the Info entry shows (-1 when no
// child was made), for a caller that reports each command's result itself.
int RunHiddenCommand(std::string commandLine, int& exitCode);
int RunHiddenCommand(std::string commandLine, std::string standardInput, int& exitCode);
