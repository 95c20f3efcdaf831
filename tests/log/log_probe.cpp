// A tiny program that writes to the log the way the system does, so the tests can
// run it from a folder of their choice (the log lives beside the executable).
#include "log/Log.h"
#include "log/LogFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    CLogFile::Instance().WriteStartBanner();
    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        if (action == "info") {
            LogInfo("plain %d\n", 42);
        } else if (action == "no-newline") {
            LogInfo("first");
            LogInfo("second\n");
        } else if (action == "empty") {
            LogInfo("%s", "");
        } else if (action == "error-zero") {
            errno = 0;
            LogError("failed %s\n", "here");
        } else if (action == "error-enoent") {
            errno = ENOENT;
            LogError("open\n");
        } else if (action == "percent") {
            std::lock_guard<std::mutex> lock(g_logStreamLock);
            g_logStream << "SSID: 100%free %s %n" << std::endl;
            FlushLogStream();
        } else if (action == "long") {
            const std::string text(5000, 'x');
            LogInfo("%s", text.c_str());
        } else if (action == "long-error") {
            const std::string text(5000, 'y');
            errno = 0;
            LogError("%s", text.c_str());
        } else if (action == "long-japanese") {
            // Three bytes a character: the limits fall within one.
            std::string text;
            for (int n = 0; n < 1700; ++n)
                text += "\xe3\x81\x82";
            LogInfo("%s", text.c_str());
            errno = 0;
            LogError("%s", text.c_str());
        } else if (action == "threads") {
            // Three writers at once through the log's own entry points, the probe
            // taking no lock of its own: one composes in the shared stream as the
            // inventory does, one uses LogInfo, one writes Error entries directly.
            constexpr int kLines = 200;
            std::vector<std::thread> writers;
            writers.emplace_back([] {
                for (int n = 0; n < kLines; ++n) {
                    std::lock_guard<std::mutex> lock(g_logStreamLock);
                    g_logStream << "composed line " << n << " part a, ";
                    std::this_thread::yield();
                    g_logStream << "part b" << std::endl;
                    FlushLogStream();
                }
            });
            writers.emplace_back([] {
                for (int n = 0; n < kLines; ++n)
                    LogInfo("formatted line %d part a, part b\n", n);
            });
            writers.emplace_back([] {
                for (int n = 0; n < kLines; ++n)
                    CLogFile::Instance().Error("error line " + std::to_string(n) + " part a, part b\n");
            });
            for (auto& writer : writers)
                writer.join();
        } else if (action == "fill") {
            // Past the rotation size within the run: about 11 MiB of distinct entries.
            const std::string filler(1000, 'f');
            for (int n = 0; n < 11000; ++n)
                LogInfo("fill %05d %s\n", n, filler.c_str());
        } else if (action == "move-log-away") {
            // The user moves the log aside while the program runs.
            const std::string folder = CLogFile::ProgramFolder();
            rename((folder + CLogFile::kFileName).c_str(), (folder + "moved.log").c_str());
        } else if (action == "plant-symlink") {
            // Someone replaces the log's name by a link to a file of theirs meanwhile.
            const std::string folder = CLogFile::ProgramFolder();
            unlink((folder + CLogFile::kFileName).c_str());
            if (symlink((folder + "target").c_str(), (folder + CLogFile::kFileName).c_str()) != 0)
                return 2;
        } else if (action == "flood") {
            // One entry again and again, as a flood of one bus signal gives.
            for (int n = 0; n < 4322; ++n)
                CLogFile::Instance().Error("StateChanged 70 -> 100\n");
        } else if (action == "seven-alike") {
            for (int n = 0; n < 7; ++n)
                LogInfo("Return=%d, dwExitCode=%d\n", 1, 1);
        } else if (action == "alternating") {
            for (int n = 0; n < 20; ++n)
                LogInfo(n % 2 == 0 ? "tick\n" : "tock\n");
        } else if (action == "long-line" || action == "long-japanese-line") {
            // A name the bus made up, longer than a message may be; Japanese, three
            // bytes a character, where the limits fall within one.
            std::string text(5000, 'z');
            if (action == "long-japanese-line") {
                text.clear();
                for (int n = 0; n < 1700; ++n)
                    text += "\xe3\x81\x82";
            }
            LogInfo("Connecting %s again\n", text.c_str());
            errno = 0;
            LogError("Connecting %s again\n", text.c_str());
            LogErrorEntry("Connecting %s again\n", text.c_str());
        } else if (action == "kill") {
            LogInfo("before kill\n");
            raise(SIGKILL);
        }
    }
    return 0;
}
