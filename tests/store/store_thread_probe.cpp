// Drives CPasswordStore on the thread of a Qt application, as the window does:
//   store_thread_probe save NAME VALUE OTHER
// saves VALUE under NAME while a timer of the thread recalls NAME and OTHER, and
// prints what the thread saw meanwhile, one line each:
//   turns N                 the timer's turns while the save was under way
//   NAME: <value or none>   what recalls from within the save found, each answer once
//   OTHER: <value or none>
// then "saved: <value or none>", read once the save has ended. The library's log
// entries go to standard error, led by INFO or ERROR, not to a log file.
#include "store/PasswordStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

void PrintLogEntry(int32_t level, int32_t, const char* text) {
    std::fprintf(stderr, "%s %s", level == CRYPTOREG_LOG_ERROR ? "ERROR" : "INFO", text);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5 || std::strcmp(argv[1], "save") != 0)
        return 100;
    const std::string name = argv[2], value = argv[3], other = argv[4];
    CPasswordStore::SetLibraryLogSink(&PrintLogEntry);
    CPasswordStore store;
    bool saving = false;
    int turns = 0;
    std::set<std::string> nameAnswers, otherAnswers;
    QTimer recall;
    QObject::connect(&recall, &QTimer::timeout, [&] {
        if (!saving)
            return;
        ++turns;
        for (auto [ssid, answers] : {std::pair{&name, &nameAnswers}, std::pair{&other, &otherAnswers}}) {
            std::string found;
            answers->insert(store.RecallPassword(*ssid, found) ? found : "<none>");
        }
    });
    recall.start(20);
    QTimer::singleShot(0, [&] {
        saving = true;
        store.SavePassword(name, value);
        saving = false;
        std::printf("turns %d\n", turns);
        for (auto [ssid, answers] : {std::pair{&name, &nameAnswers}, std::pair{&other, &otherAnswers}})
            for (const std::string& answer : *answers)
                std::printf("%s: %s\n", ssid->c_str(), answer.c_str());
        std::string saved;
        std::printf("saved: %s\n", store.RecallPassword(name, saved) ? saved.c_str() : "<none>");
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
