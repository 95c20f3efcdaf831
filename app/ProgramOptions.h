#pragma once

#include <QString>

#include <string>
#include <vector>

// What the command line asks for. Read with QCommandLineParser before any application
// object exists, so that --help, --version and a mistake need neither a display nor a
// bus. No arguments: the window, as always.
struct ProgramOptions {
    enum class Mode {
        Window,  // no arguments
        Help,    // --help: print HelpText() and end
        Version, // --version: print the version and end
        Restart, // --restart SSID or --ssid-hex HEX: the restart without the window
        Mistake, // anything else: print the mistake and the usage line, end with kExitBadInput
    };

    Mode mode = Mode::Window;
    // Restart: the SSID's bytes exactly as given (or decoded from --ssid-hex), 1 to 32.
    std::string ssid;
    // Restart: the key comes on standard input, never from the command line.
    bool keyFromStandardInput = false;
    // Mistake: one line naming what is wrong.
    QString mistake;

    // Reads the arguments after the program's name, as the C run time hands them over.
    static ProgramOptions Parse(const std::vector<std::string>& arguments);
};

// How a run of the program ends. The window's run always ends with kExitBack.
inline constexpr int kExitBack = 0;     // the network is back (internet reachable or unknown)
inline constexpr int kExitNotBack = 1;  // it is not, or it is without the internet
inline constexpr int kExitBadInput = 2; // a mistake on the command line or in the key
inline constexpr int kExitBusy = 3;     // another start of the program runs: nothing was done
inline constexpr int kExitRefused = 5;  // NetworkManager refused

// The longest SSID a network can have, in bytes.
inline constexpr std::size_t kMaxSsidBytes = 32;

// "Usage: tolvane ..." without a line feed.
QString UsageLine();
// The whole --help text, ending with a line feed.
QString HelpText();
// The --version text from the program's own version block, the one the About box shows,
// ending with a line feed.
QString VersionText();
