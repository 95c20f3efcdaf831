// cmd: only "cmd /c LINE": runs LINE, split and looked for the way the restart's
// runner does it (our own folder first, then PATH, never the current directory),
// and exits with its exit status. No shell ever sees the line. The program gets our
// standard streams, so a key sent on standard input reaches it.
#include "restart/ChildProcess.h"
#include "restart/CommandLine.h"
#include "restart/ProgramSearch.h"

#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// A shell's answer when it cannot find a program (exit codes here have 8 bits).
constexpr int kNotFound = 127;

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || strcasecmp(argv[1], "/c") != 0) {
        std::printf("Only \"cmd /c COMMAND\" is supported.\n");
        return 1;
    }
    // "cmd /c "prog arg"" hands the line as one argument; "cmd /c prog arg" as several,
    // which are taken as the arguments they already are.
    std::vector<std::string> arguments;
    if (argc == 3)
        arguments = SplitCommandLine(argv[2]);
    else
        arguments.assign(argv + 2, argv + argc);
    if (arguments.empty())
        return 0;

    const std::optional<std::string> program = FindProgram(arguments.front());
    if (!program) {
        std::printf("'%s' is not recognized as a program.\n", arguments.front().c_str());
        return kNotFound;
    }
    CChildProcess child;
    if (!child.Start(*program, arguments, CChildProcess::Streams::Inherit)) {
        std::printf("'%s' could not be started.\n", arguments.front().c_str());
        return kNotFound;
    }
    std::fflush(stdout);
    return child.Wait();
}
