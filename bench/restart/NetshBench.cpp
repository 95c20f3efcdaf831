// One netsh stand-in command against "nmcli radio wifi off" on the same simulated
// NetworkManager, in one run, alternating so both see the same machine load.
// Target: netsh's median no slower than nmcli's (ratio <= 1.0).
#include "bench/support/BenchFigures.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QByteArray kScenario =
    R"({"devices": [{"interface": "wlan0", "access_points": []}], "connections": []})";

// Runs a program to its end and returns the wall time in ms, or -1 when it failed.
double Timed(const QProcessEnvironment& environment, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main() {
    constexpr int kRounds = 15;
    const QString nmcli = QStandardPaths::findExecutable("nmcli");
    if (nmcli.isEmpty()) {
        std::printf("nmcli is not installed; nothing to compare with\n");
        return 1;
    }
    QTemporaryDir dir;
    QFile scenario(dir.filePath("scenario.json"));
    scenario.open(QIODevice::WriteOnly);
    scenario.write(kScenario);
    scenario.close();

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start("/usr/bin/python3", {SIM_WIFI_SCRIPT, scenario.fileName()});
    QString address;
    while (address.isEmpty() && sim.waitForReadyRead(20000)) {
        while (sim.canReadLine()) {
            const QByteArray line = sim.readLine().trimmed();
            if (line.startsWith("DBUS_SYSTEM_BUS_ADDRESS="))
                address = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
        }
    }
    if (address.isEmpty()) {
        std::printf("the simulated NetworkManager did not start\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", address);
    const QString netsh = QStringLiteral(STANDIN_FOLDER "/netsh");
    const QStringList netshOff = {"interface", "set", "interface", "Wi-Fi", "disabled"};
    const QStringList netshOn = {"interface", "set", "interface", "Wi-Fi", "enabled"};

    std::vector<double> netshTimes;
    std::vector<double> nmcliTimes;
    int failures = 0;
    for (int round = 0; round < kRounds + 1; ++round) {
        const double a = Timed(environment, netsh, netshOff);
        Timed(environment, netsh, netshOn);
        const double b = Timed(environment, nmcli, {"radio", "wifi", "off"});
        Timed(environment, netsh, netshOn);
        if (a < 0 || b < 0) {
            ++failures;
            continue;
        }
        if (round == 0)
            continue; // warms the caches for both
        netshTimes.push_back(a);
        nmcliTimes.push_back(b);
    }
    sim.terminate();
    sim.waitForFinished();
    if (netshTimes.empty()) {
        std::printf("every round failed\n");
        return 1;
    }
    const double netshMedian = Median(netshTimes);
    const double nmcliMedian = Median(nmcliTimes);
    std::printf("Turning Wi-Fi off on the simulated NetworkManager, %zu rounds\n", netshTimes.size());
    std::printf("  netsh interface set interface Wi-Fi disabled: median %.1f ms\n", netshMedian);
    std::printf("  nmcli radio wifi off:                         median %.1f ms\n", nmcliMedian);
    std::printf("  ratio netsh/nmcli %.2f (target <= 1.0: %s)\n", netshMedian / nmcliMedian,
                netshMedian <= nmcliMedian ? "met" : "MISSED");
    if (failures)
        std::printf("  %d rounds failed\n", failures);
    return failures ? 1 : 0;
}
