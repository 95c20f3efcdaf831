// Times the start-up Wi-Fi inventory and survey over the 500-network scenario against
// NetworkManager's own client listing the same networks, on the same simulated service.
#include "bench/support/BenchFigures.h"
#include "bench/support/QuietStandardError.h"
#include "log/LogFile.h"
#include "tests/sim/SimulatedWifi.h"
#include "tests/wlan/RecordingInventoryView.h"
#include "wlan/WlanInventory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 7;

} // namespace

int main(int argc, char** argv) {
    CSimulatedWifi sim;
    if (!sim.Start("many")) {
        std::fprintf(stderr, "inventory_bench: the simulated environment did not start\n");
        return 1;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", sim.Address().toUtf8());
    QCoreApplication application(argc, argv);
    // Its own log, beside it, starts empty on every run.
    QFile::remove(QString::fromStdString(CLogFile::ProgramFolder()) + CLogFile::kFileName);

    std::vector<double> ours, waits, nmcli;
    size_t networks = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            QuietStandardError quiet;
            CRecordingInventoryView view;
            CWlanInventory inventory(view);
            QElapsedTimer timer;
            timer.start();
            inventory.TakeWlanInventory();
            ours.push_back(timer.nsecsElapsed() / 1e6);
            waits.push_back(std::chrono::duration<double, std::milli>(inventory.ScanWaitTime()).count());
            networks = view.m_networkLists.empty() ? 0 : view.m_networkLists[0].size();
        }
        QProcess process;
        process.setEnvironment(sim.Environment());
        QElapsedTimer timer;
        timer.start();
        process.start("nmcli", {"-t", "device", "wifi", "list", "--rescan", "no"});
        process.waitForFinished(60000);
        nmcli.push_back(timer.nsecsElapsed() / 1e6);
        if (process.exitCode() != 0)
            std::fprintf(stderr, "inventory_bench: nmcli failed\n");
    }

    const double oursMedian = Median(ours);
    const double waitMedian = Median(waits);
    const double nmcliMedian = Median(nmcli);
    std::printf("inventory and survey, %zu network entries, median of %d: %.1f ms "
                "(scan wait %.1f ms, the rest %.1f ms)\n",
                networks, kRounds, oursMedian, waitMedian, oursMedian - waitMedian);
    std::printf("nmcli -t device wifi list --rescan no, median of %d: %.1f ms\n", kRounds, nmcliMedian);
    std::printf("ratio ours/nmcli: %.2f (without the scan wait: %.2f)\n", oursMedian / nmcliMedian,
                (oursMedian - waitMedian) / nmcliMedian);
    return 0;
}
