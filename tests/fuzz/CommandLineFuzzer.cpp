// The command-line split on any bytes, and the quoting it must undo: any arguments
// quoted and joined by blanks split back into exactly those arguments.
#include "process/CommandLine.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> split = SplitCommandLine(line);
    for (const std::string& argument : split)
        FUZZ_CHECK(argument.size() <= line.size());

    // The same bytes read as arguments separated by zero bytes.
    std::vector<std::string> arguments;
    std::string_view rest = line;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    std::string joined;
    for (const std::string& argument : arguments)
        joined += (joined.empty() ? "" : " ") + QuoteArgument(argument);
    FUZZ_CHECK(SplitCommandLine(joined) == arguments);
    return 0;
}
