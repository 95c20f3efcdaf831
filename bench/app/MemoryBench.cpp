// Peak memory (VmHWM) of Tolvane once started over the 500-network scenario and its
// inventory done, against a minimal Qt Widgets window showing one line of Japanese
// text, started the same way. Target: at most 1.25 times that window's.
#include "bench/app/ChildEnvironment.h"
#include "bench/app/FirstPaintWatch.h"
#include "bench/app/LaunchedProgram.h"
#include "bench/app/PrivateXServer.h"
#include "bench/support/BenchFigures.h"
#include "tests/sim/SimulatedWifi.h"

#include <cstdio>
#include <thread>

namespace {

constexpr int kRounds = 3;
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

} // namespace

int main() {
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

    std::vector<long> ours, minimal, empty;
    for (int round = 0; round < kRounds; ++round) {
        const long a = PeakAfterStartup(watch, TOLVANE_PROGRAM, {}, environment);
        const long b = PeakAfterStartup(watch, MINIMAL_WINDOW_PROGRAM, {"--japanese-label"}, environment);
        // Not the peer: tells how much of any window's memory is drawing text at all.
        const long c = PeakAfterStartup(watch, MINIMAL_WINDOW_PROGRAM, {}, environment);
        if (a > 0 && b > 0 && c > 0) {
            ours.push_back(a);
            minimal.push_back(b);
            empty.push_back(c);
        }
    }
    if (ours.empty()) {
        std::printf("no round painted a window\n");
        return 1;
    }
    const long oursKiB = Median(ours);
    const long minimalKiB = Median(minimal);
    const double ratio = static_cast<double>(oursKiB) / static_cast<double>(minimalKiB);
    std::printf("Peak resident memory (VmHWM) after start-up, 500-network scenario, median of %zu\n",
                ours.size());
    std::printf("  tolvane:                                   %8ld KiB\n", oursKiB);
    std::printf("  minimal window with one line of Japanese text: %5ld KiB\n", minimalKiB);
    std::printf("  ratio tolvane/minimal %.2f (target <= 1.25: %s)\n", ratio,
                ratio <= 1.25 ? "met" : "MISSED");
    std::printf("  for comparison, the empty minimal window: %ld KiB\n", Median(empty));
    return static_cast<int>(ours.size()) == kRounds ? 0 : 1;
}
