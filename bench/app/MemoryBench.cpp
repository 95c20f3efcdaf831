// Peak memory (VmHWM) of Tolvane once started over the 500-network scenario and its
// inventory done, against a window of the same stock Qt widgets (the peer; target: at
// most 1.05 times its peak) and a minimal Qt Widgets window showing one line of
// Japanese text (a second reference), all started the same way in the same run.
//
// Usage: memory_bench [--rounds N] [NAME=PROGRAM ...]
// Each NAME=PROGRAM is another build of Tolvane (a copy beside the built one) measured
// in the same rounds: how one change is measured against the build before it.
#include "bench/app/BenchOptions.h"
#include "bench/app/ChildEnvironment.h"
#include "bench/app/FirstPaintWatch.h"
#include "bench/app/LaunchedProgram.h"
#include "bench/app/PrivateXServer.h"
#include "bench/support/BenchFigures.h"
#include "tests/sim/SimulatedWifi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kDefaultRounds = 5;
// Time after the first paint for what the window still does once shown.
constexpr auto kSettle = std::chrono::seconds(1);

// Peak resident KiB after start-up, or -1 when no window was painted in time.
long PeakAfterStartup(CFirstPaintWatch& watch, const std::string& program,
                      const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) {
    watch.Forget();
    CLaunchedProgram launched;
    if (!launched.Start(program, arguments, environment))
        return -1;
    if (!watch.WaitForFirstPaint(400, 200, std::chrono::seconds(60)))
        return -1;
    std::this_thread::sleep_for(kSettle);
    return launched.PeakResidentKiB();
}

struct Measured {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::vector<long> peakKiB;
};

} // namespace

int main(int argc, char** argv) {
    const std::optional<BenchOptions> options =
        BenchOptions::Parse(argc, argv, "memory_bench", kDefaultRounds);
    if (!options)
        return 2;
    const int rounds = options->rounds;
    std::vector<Measured> measured{{"tolvane", TOLVANE_PROGRAM, {}, {}},
                                   {"stock widgets", STOCK_WIDGETS_PROGRAM, {}, {}},
                                   {"minimal", MINIMAL_WINDOW_PROGRAM, {"--japanese-label"}, {}},
                                   // Not a peer: how much of any window's memory is drawing text at all.
                                   {"empty", MINIMAL_WINDOW_PROGRAM, {}, {}}};
    for (const BenchOptions::Program& program : options->more)
        measured.push_back({program.name, program.path, {}, {}});
    CSimulatedWifi sim;
    if (!sim.Start("many")) {
        std::printf("the simulated environment did not start\n");
        return 1;
    }
    CPrivateXServer server;
    if (!server.Start()) {
        std::printf("Xvfb did not start\n");
        return 1;
    }
    CFirstPaintWatch watch(server.Display());
    if (!watch.IsOpen()) {
        std::printf("cannot open display %s\n", server.Display().c_str());
        return 1;
    }
    const std::vector<std::string> environment =
        ChildEnvironment(server.Display(), sim.Address().toStdString());

    int complete = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<long> peak(measured.size(), -1);
        for (size_t turn = 0; turn < measured.size(); ++turn) {
            const size_t which = (turn + static_cast<size_t>(round)) % measured.size();
            peak[which] =
                PeakAfterStartup(watch, measured[which].program, measured[which].arguments, environment);
        }
        if (std::any_of(peak.begin(), peak.end(), [](long kib) { return kib <= 0; }))
            continue;
        ++complete;
        for (size_t i = 0; i < measured.size(); ++i)
            measured[i].peakKiB.push_back(peak[i]);
    }
    if (complete == 0) {
        std::printf("no round painted every window\n");
        return 1;
    }
    const long oursKiB = Median(measured[0].peakKiB);
    const long stockKiB = Median(measured[1].peakKiB);
    const long minimalKiB = Median(measured[2].peakKiB);
    const double ratio = static_cast<double>(oursKiB) / static_cast<double>(stockKiB);
    std::printf("Peak resident memory (VmHWM) after start-up, 500-network scenario, median of %d\n",
                complete);
    std::printf("  tolvane:                                   %8ld KiB\n", oursKiB);
    std::printf("  stock widgets window:                      %8ld KiB\n", stockKiB);
    std::printf("  minimal window with one line of Japanese text: %5ld KiB\n", minimalKiB);
    for (size_t i = 4; i < measured.size(); ++i)
        std::printf("  variant %s: %ld KiB (ratio to tolvane %.3f)\n", measured[i].name.c_str(),
                    Median(measured[i].peakKiB),
                    static_cast<double>(Median(measured[i].peakKiB)) / static_cast<double>(oursKiB));
    std::printf("  ratio tolvane/stock widgets %.2f (target <= 1.05: %s)\n", ratio,
                ratio <= 1.05 ? "met" : "MISSED");
    std::printf("  ratio tolvane/minimal %.2f, stock widgets/minimal %.2f (references)\n",
                static_cast<double>(oursKiB) / static_cast<double>(minimalKiB),
                static_cast<double>(stockKiB) / static_cast<double>(minimalKiB));
    std::printf("  for comparison, the empty minimal window: %ld KiB\n", Median(measured[3].peakKiB));
    return complete == rounds ? 0 : 1;
}
