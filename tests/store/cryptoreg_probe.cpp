// Drives libCryptoReg from a process of its own, for the crash and concurrency tests:
//   cryptoreg_probe write-loop PREFIX COUNT   writes PREFIX<i> = pw-PREFIX<i>, i from 0,
//                                             printing i once each write has returned;
//                                             COUNT 0 runs until killed
//   cryptoreg_probe read NAME                 prints the value, exit 1 when there is none
//   cryptoreg_probe write NAME VALUE          stores VALUE, exit 2 when the write fails
//   cryptoreg_probe read-each NAME...         one line per name, as a run of the program
//                                             recalls: the value, or <none>
// The library's log entries go to standard error, one per line, led by INFO or ERROR.
#include "store/CryptoReg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int32_t Open(const std::string& name) {
    const CryptoRegSettings settings{"Pivot_Gate", CRYPTOREG_HKEY_CURRENT_USER,
                                     "SOFTWARE\\Tolvane\\Crypto SSID List", name.c_str()};
    return cryptoOpenRegistry(&settings);
}

void PrintLogEntry(int32_t level, int32_t, const char* text) {
    std::fprintf(stderr, "%s %s", level == CRYPTOREG_LOG_ERROR ? "ERROR" : "INFO", text);
}

} // namespace

int main(int argc, char** argv) {
    cryptoSetLogSink(&PrintLogEntry);
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const int32_t handle = Open(argv[2]);
        const int32_t written = cryptoWriteRegistry(handle, argv[3]);
        cryptoCloseRegistry(handle);
        return written ? 0 : 2;
    }
    if (argc == 4 && std::strcmp(argv[1], "write-loop") == 0) {
        const long count = std::strtol(argv[3], nullptr, 10);
        for (long i = 0; count == 0 || i < count; ++i) {
            const std::string name = argv[2] + std::to_string(i);
            const int32_t handle = Open(name);
            const int32_t written = cryptoWriteRegistry(handle, ("pw-" + name).c_str());
            cryptoCloseRegistry(handle);
            if (!written)
                return 2;
            std::printf("%ld\n", i);
            std::fflush(stdout);
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "read-each") == 0) {
        for (int i = 2; i < argc; ++i) {
            char buffer[CRYPTOREG_READ_BUFFER_SIZE] = {};
            const int32_t handle = Open(argv[i]);
            const int32_t found = cryptoReadRegistry(handle, buffer);
            cryptoCloseRegistry(handle);
            std::printf("%s\n", found ? buffer : "<none>");
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) {
        char buffer[CRYPTOREG_READ_BUFFER_SIZE];
        std::memset(buffer, ' ', sizeof buffer - 1);
        buffer[sizeof buffer - 1] = '\0';
        const int32_t handle = Open(argv[2]);
        const int32_t found = cryptoReadRegistry(handle, buffer);
        cryptoCloseRegistry(handle);
        if (!found)
            return 1;
        std::printf("%s", buffer);
        return 0;
    }
    return 100;
}
