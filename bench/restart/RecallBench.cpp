// RecallPassword against a store of 1,000 SSIDs: the recall runs on every keystroke
// in the picker, so its median must stay well inside a keystroke's budget (2 ms).
#include "bench/support/BenchFigures.h"
#include "store/PasswordStore.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {} // namespace

int main() {
    constexpr int kStored = 1000;
    constexpr int kRecalls = 2000;
    constexpr double kTargetMs = 2.0;

    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", home.path().toUtf8().constData(), 1);
    CPasswordStore store;

    const auto fillStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kStored; ++i)
        store.SavePassword("Network " + std::to_string(i), "password-" + std::to_string(i));
    const double fillMs = Milliseconds(std::chrono::steady_clock::now() - fillStart);

    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, kStored - 1);
    std::vector<double> times;
    times.reserve(kRecalls);
    int wrong = 0;
    for (int i = 0; i < kRecalls; ++i) {
        // One in four looks up a partial SSID, as typing does, which finds nothing.
        const int n = pick(random);
        const std::string ssid =
            (i % 4 == 3) ? "Network " + std::to_string(n).substr(0, 1) + "x" : "Network " + std::to_string(n);
        std::string password;
        const auto start = std::chrono::steady_clock::now();
        const bool found = store.RecallPassword(ssid, password);
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        if (found != (i % 4 != 3) || (found && password != "password-" + std::to_string(n)))
            ++wrong;
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double p95 = times[times.size() * 95 / 100];
    std::printf("RecallPassword, %d SSIDs stored (%d saves took %.0f ms, %.2f ms each)\n", kStored, kStored,
                fillMs, fillMs / kStored);
    std::printf("  %d recalls: median %.3f ms, 95th percentile %.3f ms, worst %.3f ms\n", kRecalls, median,
                p95, times.back());
    std::printf("  target median <= %.1f ms: ratio %.3f (%s)\n", kTargetMs, median / kTargetMs,
                median <= kTargetMs ? "met" : "MISSED");
    if (wrong)
        std::printf("  %d recalls returned a wrong result\n", wrong);
    return wrong ? 1 : 0;
}
