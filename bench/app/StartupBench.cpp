// Times Tolvane from its start until its window is first painted, over the default
// scenario, against a minimal Qt Widgets window, both in a private X server and
// watched from outside. The target allows Tolvane 1.5 times the minimal window plus
// the scan its inventory waits for, which is timed in the same run.
#include "bench/app/ChildEnvironment.h"
#include "bench/app/FirstPaintWatch.h"
#include "bench/app/LaunchedProgram.h"
#include "bench/support/BenchFigures.h"
#include "bench/app/PrivateXServer.h"
#include "bench/support/BenchFigures.h"
#include "bench/support/QuietStandardError.h"
#include "tests/sim/SimulatedWifi.h"
#include "tests/wlan/RecordingInventoryView.h"
#include "wlan/WlanInventory.h"

#include <QCoreApplication>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 9;
constexpr int kScanRounds = 5;
constexpr auto kPaintLimit = std::chrono::seconds(30);

// The inventory's wait for the scan, alone, as the program does it at start.
double ScanWaitMs() {
    std::vector<double> waits;
    for (int round = 0; round < kScanRounds; ++round) {
        QuietStandardError quiet;
        CRecordingInventoryView view;
        CWlanInventory inventory(view);
        inventory.TakeWlanInventory();
        waits.push_back(Milliseconds(inventory.ScanWaitTime()));
    }
    return Median(waits);
}

// One start until the first paint, in ms, or -1 when no window was painted in time.
double TimeToFirstPaint(CFirstPaintWatch& watch, const std::string& program,
                        const std::vector<std::string>& environment, std::string& seen) {
    watch.Forget();
    CLaunchedProgram launched;
    const auto start = std::chrono::steady_clock::now();
    if (!launched.Start(program, {}, environment))
        return -1;
    const auto painted = watch.WaitForFirstPaint(400, 200, kPaintLimit);
    if (!painted)
        return -1;
    seen = painted->program + " " + std::to_string(painted->width) + "x" + std::to_string(painted->height);
    return Milliseconds(painted->when - start);
}

} // namespace

int main(int argc, char** argv) {
    CSimulatedWifi sim;
    if (!sim.Start("default")) {
        std::printf("the simulated environment did not start\n");
        return 1;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", sim.Address().toUtf8());
    QCoreApplication application(argc, argv);
    const double scanMs = ScanWaitMs();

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

    std::vector<double> ours, minimal;
    std::string oursSeen, minimalSeen;
    int failures = 0;
    for (int round = 0; round < kRounds + 1; ++round) {
        // Taking turns in both orders spreads any drift in the machine's load evenly.
        double a = 0, b = 0;
        if (round % 2 == 0) {
            a = TimeToFirstPaint(watch, TOLVANE_PROGRAM, environment, oursSeen);
            b = TimeToFirstPaint(watch, MINIMAL_WINDOW_PROGRAM, environment, minimalSeen);
        } else {
            b = TimeToFirstPaint(watch, MINIMAL_WINDOW_PROGRAM, environment, minimalSeen);
            a = TimeToFirstPaint(watch, TOLVANE_PROGRAM, environment, oursSeen);
        }
        if (a < 0 || b < 0) {
            ++failures;
            continue;
        }
        if (round == 0)
            continue; // fills the font and file caches for both
        ours.push_back(a);
        minimal.push_back(b);
    }
    if (ours.empty()) {
        std::printf("no window was painted in any round\n");
        return 1;
    }
    const double oursMs = Median(ours);
    const double minimalMs = Median(minimal);
    const double budgetMs = 1.5 * minimalMs + scanMs;
    std::printf("Start until the window is first painted, default scenario, median of %zu\n", ours.size());
    std::printf("  tolvane:                    %8.1f ms (window of %s)\n", oursMs, oursSeen.c_str());
    std::printf("  minimal Qt Widgets window:  %8.1f ms (window of %s)\n", minimalMs, minimalSeen.c_str());
    std::printf("  scan wait of the inventory: %8.1f ms (median of %d)\n", scanMs, kScanRounds);
    std::printf("  budget 1.5 x minimal + scan: %7.1f ms\n", budgetMs);
    std::printf("  ratio tolvane/budget %.2f (target <= 1.0: %s)\n", oursMs / budgetMs,
                oursMs <= budgetMs ? "met" : "MISSED");
    if (failures)
        std::printf("  %d rounds failed\n", failures);
    return failures ? 1 : 0;
}
