#pragma once

#include <optional>
#include <string>
#include <vector>

// What both benchmarks take on their command line: `--rounds N` and any number of
// `NAME=PROGRAM`, further programs measured in the same run (another build of ours).
struct BenchOptions {
    struct Program {
        std::string name;
        std::string path;
    };
    int rounds = 0;
    std::vector<Program> more;

    // None after printing the usage line, on anything else.
    static std::optional<BenchOptions> Parse(int argc, char** argv, const char* benchName, int defaultRounds);
};
