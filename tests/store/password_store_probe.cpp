// Drives CPasswordStore, the program's own front of the store library, from a
// process of its own, with the program's log ("wifiLogFile.log" beside this file):
//   password_store_probe save SSID PASSWORD   saves as a restart does
//   password_store_probe recall SSID...       recalls each as the window does while
//                                             the SSID is typed: one line per SSID,
//                                             the password or <none>
//   password_store_probe recall-then-save SSID PASSWORD
//                                             one run in which the SSID is recalled
//                                             (its line printed), then, once a line
//                                             arrives on standard input, PASSWORD is
//                                             saved for it, as a restart does
// A recall that finds nothing must leave the caller's text as it was; one that
// changed it prints <none, text changed>.
#include "store/PasswordStore.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void Recall(CPasswordStore& store, const char* ssid) {
    const std::string before = "text typed before";
    std::string password = before;
    if (store.RecallPassword(ssid, password))
        std::printf("%s\n", password.c_str());
    else
        std::printf("%s\n", password == before ? "<none>" : "<none, text changed>");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    CPasswordStore store;
    if (argc == 4 && std::strcmp(argv[1], "save") == 0) {
        store.SavePassword(argv[2], argv[3]);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "recall") == 0) {
        for (int i = 2; i < argc; ++i)
            Recall(store, argv[i]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "recall-then-save") == 0) {
        Recall(store, argv[2]);
        std::string line;
        std::getline(std::cin, line);
        store.SavePassword(argv[2], argv[3]);
        return 0;
    }
    return 100;
}
