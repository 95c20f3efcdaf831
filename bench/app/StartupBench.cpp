// Tolvane's start against a window of the same stock Qt widgets (the peer) and a
// minimal Qt Widgets window showing one line of Japanese text (a second reference),
// all in a private X server over the simulated Wi-Fi environment and watched from
// outside; each figure and its peers are measured in this one run, taking turns.
//
// 1. First paint while a 3-second scan runs (default scenario): the window shows
//    before its inventory. Target: at most 1.05 x the stock-widgets window's.
// 2. Inventory ready over 500 networks: from the start until the survey's last line
//    is in the log, less the minimal window's first paint (what any window costs),
//    against `nmcli device wifi list --rescan yes` (a scan and the list) over the same
//    networks. Target: at most 1.0 x nmcli.
//
// Usage: startup_bench [--rounds N] [NAME=PROGRAM ...]
// Each NAME=PROGRAM is another build of Tolvane (a copy in the same folder as the
// built one, so that it finds the same helper programs) whose first paint is measured
// in the same rounds: how one change is measured against the build before it.
#include "bench/app/BenchOptions.h"
#include "bench/app/ChildEnvironment.h"
#include "bench/app/FirstPaintWatch.h"
#include "bench/app/LaunchedProgram.h"
#include "bench/app/PrivateXServer.h"
#include "bench/support/BenchFigures.h"
#include "tests/sim/SimulatedWifi.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

constexpr int kDefaultRounds = 11;
constexpr int kSlowScanMs = 3000;
constexpr auto kPaintLimit = std::chrono::seconds(30);
constexpr auto kInventoryLimit = std::chrono::seconds(60);
const char* const kSeparator = "]: ---------------------------------\n";

using Clock = std::chrono::steady_clock;

// The default scenario with a scan that takes kSlowScanMs, written into `folder`.
QString SlowScanScenario(const QString& folder) {
    QFile source(CSimulatedWifi::ScenarioPath(QStringLiteral("default")));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QJsonObject scenario = QJsonDocument::fromJson(source.readAll()).object();
    scenario[QStringLiteral("scan_delay_ms")] = kSlowScanMs;
    const QString path = folder + QStringLiteral("/slow-scan.json");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QJsonDocument(scenario).toJson());
    return path;
}

// One start until the first paint, in ms, or -1 when no window was painted in time.
double TimeToFirstPaint(CFirstPaintWatch& watch, const std::string& program,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment, std::string& seen) {
    watch.Forget();
    CLaunchedProgram launched;
    const auto start = Clock::now();
    if (!launched.Start(program, arguments, environment))
        return -1;
    const auto painted = watch.WaitForFirstPaint(400, 200, kPaintLimit);
    if (!painted)
        return -1;
    seen = painted->program + " " + std::to_string(painted->width) + "x" + std::to_string(painted->height);
    return Milliseconds(painted->when - start);
}

// Reads what the log gained since `offset` until this run's survey has logged its
// last line: "  Num Entries: n" followed by n + 1 separator lines. Returns when.
std::optional<Clock::time_point> WaitForLastSurveyLine(const std::string& logPath, std::uintmax_t offset,
                                                       Clock::time_point start) {
    std::string text;
    QFile log(QString::fromStdString(logPath));
    while (Clock::now() - start < kInventoryLimit) {
        if (log.isOpen() || log.open(QIODevice::ReadOnly)) {
            if (text.empty())
                log.seek(static_cast<qint64>(offset));
            text += log.readAll().toStdString();
        }
        const size_t entries = text.find("]:   Num Entries: ");
        if (entries != std::string::npos) {
            const int networks = std::atoi(text.c_str() + entries + 18);
            int separators = 0;
            for (size_t at = text.find(kSeparator, entries); at != std::string::npos;
                 at = text.find(kSeparator, at + 1))
                ++separators;
            if (separators >= networks + 1)
                return Clock::now();
        }
        // The watch from outside: a short nap between reads keeps it off the CPU the
        // program needs, and is well under the figure's resolution.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

// One start until the survey's last line, in ms, or -1.
double TimeToInventoryReady(const std::string& logPath, const std::vector<std::string>& environment) {
    std::error_code error;
    const std::uintmax_t offset =
        std::filesystem::exists(logPath) ? std::filesystem::file_size(logPath, error) : 0;
    CLaunchedProgram launched;
    const auto start = Clock::now();
    if (!launched.Start(TOLVANE_PROGRAM, {}, environment))
        return -1;
    const auto ready = WaitForLastSurveyLine(logPath, offset, start);
    return ready ? Milliseconds(*ready - start) : -1;
}

double NmcliRescanMs(const CSimulatedWifi& sim) {
    QProcess process;
    process.setEnvironment(sim.Environment());
    const auto start = Clock::now();
    process.start(QStringLiteral("nmcli"), {"device", "wifi", "list", "--rescan", "yes"});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return Milliseconds(Clock::now() - start);
}

struct Timed {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::vector<double> firstPaint;
    std::string seen;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::optional<BenchOptions> options =
        BenchOptions::Parse(argc, argv, "startup_bench", kDefaultRounds);
    if (!options)
        return 2;
    const int rounds = options->rounds;
    std::vector<Timed> timed{{"tolvane", TOLVANE_PROGRAM, {}, {}, {}},
                             {"stock widgets", STOCK_WIDGETS_PROGRAM, {}, {}, {}},
                             {"minimal window", MINIMAL_WINDOW_PROGRAM, {"--japanese-label"}, {}, {}}};
    for (const BenchOptions::Program& program : options->more)
        timed.push_back({program.name, program.path, {}, {}, {}});
    QTemporaryDir folder;
    CSimulatedWifi slow, many;
    if (!folder.isValid() || !slow.Start(SlowScanScenario(folder.path())) || !many.Start("many")) {
        std::printf("the simulated environments did not start\n");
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
    const auto slowEnvironment = ChildEnvironment(server.Display(), slow.Address().toStdString());
    const auto manyEnvironment = ChildEnvironment(server.Display(), many.Address().toStdString());
    const std::vector<std::string> japanese{"--japanese-label"};
    const std::string logPath =
        (std::filesystem::path(TOLVANE_PROGRAM).parent_path() / "wifiLogFile.log").string();

    std::vector<double> ready, minimalForReady, nmcli;
    std::string minimalSeen;
    int failures = 0;
    for (int round = 0; round < rounds + 1; ++round) {
        // Taking turns, each round starting one further along, spreads any drift in
        // the machine's load evenly over the programs.
        std::vector<double> paint(timed.size(), -1);
        for (size_t turn = 0; turn < timed.size(); ++turn) {
            const size_t which = (turn + static_cast<size_t>(round)) % timed.size();
            paint[which] = TimeToFirstPaint(watch, timed[which].program, timed[which].arguments,
                                            slowEnvironment, timed[which].seen);
        }
        const bool oursFirst = round % 2 == 0;
        double c = 0, d = 0, e = 0;
        if (oursFirst)
            c = TimeToInventoryReady(logPath, manyEnvironment);
        d = TimeToFirstPaint(watch, MINIMAL_WINDOW_PROGRAM, japanese, manyEnvironment, minimalSeen);
        e = NmcliRescanMs(many);
        if (!oursFirst)
            c = TimeToInventoryReady(logPath, manyEnvironment);
        if (c < 0 || d < 0 || e < 0 ||
            std::any_of(paint.begin(), paint.end(), [](double ms) { return ms < 0; })) {
            ++failures;
            continue;
        }
        if (round == 0)
            continue; // fills the font and file caches for all
        for (size_t i = 0; i < timed.size(); ++i)
            timed[i].firstPaint.push_back(paint[i]);
        ready.push_back(c);
        minimalForReady.push_back(d);
        nmcli.push_back(e);
    }
    if (ready.empty()) {
        std::printf("no round measured all figures\n");
        return 1;
    }
    const double oursMs = Median(timed[0].firstPaint), stockMs = Median(timed[1].firstPaint),
                 minimalMs = Median(timed[2].firstPaint);
    const double readyMs = Median(ready), minimalReadyMs = Median(minimalForReady), nmcliMs = Median(nmcli);
    const double paintRatio = oursMs / stockMs;
    const double readyRatio = (readyMs - minimalReadyMs) / nmcliMs;
    std::printf("First paint with a %d ms scan (default scenario), median of %zu\n", kSlowScanMs,
                timed[0].firstPaint.size());
    std::printf("  tolvane:                          %8.1f ms (window of %s)\n", oursMs,
                timed[0].seen.c_str());
    std::printf("  stock widgets window:             %8.1f ms (window of %s)\n", stockMs,
                timed[1].seen.c_str());
    std::printf("  minimal window, Japanese text:    %8.1f ms (window of %s)\n", minimalMs,
                timed[2].seen.c_str());
    for (size_t i = 3; i < timed.size(); ++i)
        std::printf("  variant %s: %8.1f ms (ratio to tolvane %.3f)\n", timed[i].name.c_str(),
                    Median(timed[i].firstPaint), Median(timed[i].firstPaint) / oursMs);
    std::printf("  ratio tolvane/stock widgets %.2f (target <= 1.05: %s)\n", paintRatio,
                paintRatio <= 1.05 ? "met" : "MISSED");
    std::printf("  ratio tolvane/minimal %.2f, stock widgets/minimal %.2f (references)\n", oursMs / minimalMs,
                stockMs / minimalMs);
    std::printf("Inventory ready over 500 networks (last survey line in the log), median of %zu\n",
                ready.size());
    std::printf("  tolvane ready:                    %8.1f ms\n", readyMs);
    std::printf("  minimal window, Japanese text:    %8.1f ms\n", minimalReadyMs);
    std::printf("  tolvane ready less that:          %8.1f ms\n", readyMs - minimalReadyMs);
    std::printf("  nmcli device wifi list --rescan yes: %6.1f ms\n", nmcliMs);
    std::printf("  ratio (ready - minimal)/nmcli %.2f (target <= 1.0: %s)\n", readyRatio,
                readyRatio <= 1.0 ? "met" : "MISSED");
    if (failures)
        std::printf("  %d rounds failed\n", failures);
    return failures ? 1 : 0;
}
