#include "bench/app/BenchOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::optional<BenchOptions> BenchOptions::Parse(int argc, char** argv, const char* benchName,
                                                int defaultRounds) {
    BenchOptions options;
    options.rounds = defaultRounds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t equals = argument.find('=');
        if (argument == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (equals != std::string::npos && equals > 0) {
            options.more.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
        } else {
            std::printf("usage: %s [--rounds N] [NAME=PROGRAM ...]\n", benchName);
            return std::nullopt;
        }
    }
    return options;
}
