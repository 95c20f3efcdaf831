// Takes the Wi-Fi inventory the way the program does at start-up, then prints what
// reached the window (result, title, picker rows, network lists, message boxes) as
// JSON on standard output. The log goes beside the executable, as the program's does.
//
// With "notifications": hands the notification handler a fixed series of records and
// prints the scan flag after each, one 0 or 1 per record. With "notification-thread":
// the handler called from a second thread while this one logs and waits.
#include "log/Log.h"
#include "log/LogFile.h"
#include "tests/wlan/RecordingInventoryView.h"
#include "wlan/ScanNotification.h"
#include "wlan/WlanInventory.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

int ReplayNotifications() {
    struct Record {
        uint32_t source;
        uint32_t code;
        const uint32_t* reason;
    };
    static const uint32_t kRefused = 0x50002;
    static const uint32_t kNoReason = 0;
    static const uint32_t kUnknownReason = 4242;
    const Record records[] = {
        {kWlanNotificationSourceAcm, kAcmScanComplete, nullptr},
        {kWlanNotificationSourceAcm, kAcmScanFail, &kRefused},
        {kWlanNotificationSourceAcm, kAcmScanFail, &kNoReason},
        {kWlanNotificationSourceAcm, kAcmScanFail, &kUnknownReason},
        {kWlanNotificationSourceAcm, kAcmScanListRefresh, nullptr},
        {kWlanNotificationSourceAcm, kAcmConnectionComplete, nullptr},
        {4, kAcmScanComplete, nullptr}, // another source
    };
    for (const Record& record : records) {
        g_bScanPending.store(true);
        WlanNotificationData data;
        data.notificationSource = record.source;
        data.notificationCode = record.code;
        data.data = record.reason;
        data.dataSize = record.reason ? sizeof *record.reason : 0;
        OnWlanNotification(&data, nullptr);
        std::fputs(g_bScanPending.load() ? "1" : "0", stdout);
    }
    return 0;
}

// The survey's real wait against the real handler, delivered from a plain thread
// rather than Qt's notification thread (whose own locks ThreadSanitizer cannot see),
// as the product allows. Each round this thread composes a log line, raises the scan
// flag as the survey does before its scan, composes another while the notifier's
// lines are logged, and waits in CWlanInventory::WaitForScanEnd for the flag to drop.
// The notifier notes each round before it delivers, and this thread reads the note
// once the wait returns, with nothing but the flag between them: an unlocked write in
// the handler or a weakened order on either side of the flag is a race.
int DeliverFromAnotherThread() {
    static const uint32_t kRefused = 0x50002;
    constexpr int kRounds = 100;
    std::vector<int> delivered(kRounds, 0);
    std::atomic<int> raised{0};
    std::thread notifier([&] {
        for (int round = 0; round < kRounds; ++round) {
            while (raised.load(std::memory_order_acquire) <= round)
                std::this_thread::yield();
            WlanNotificationData data;
            data.notificationSource = kWlanNotificationSourceAcm;
            data.notificationCode = round % 2 ? kAcmScanFail : kAcmScanComplete;
            data.data = round % 2 ? &kRefused : nullptr;
            data.dataSize = round % 2 ? sizeof kRefused : 0;
            delivered[static_cast<size_t>(round)] = 1;
            OnWlanNotification(&data, nullptr);
        }
    });
    const auto composeLine = [](int round, const char* part) {
        std::lock_guard<std::mutex> guard(g_logStreamLock);
        g_logStream << "  survey line " << round << part << ", ";
        std::this_thread::yield();
        g_logStream << "whole" << std::endl;
        FlushLogStream();
    };
    CRecordingInventoryView view;
    CWlanInventory inventory(view);
    int seen = 0;
    // The survey's side runs off the application's thread, where the wait is the plain
    // condition wait rather than a Qt event loop.
    std::thread survey([&] {
        const WlanGuid interfaceGuid{};
        for (int round = 0; round < kRounds; ++round) {
            composeLine(round, "a");
            g_bScanPending.store(true, std::memory_order_release);
            raised.store(round + 1, std::memory_order_release);
            composeLine(round, "b");
            inventory.WaitForScanEnd(interfaceGuid);
            seen += delivered[static_cast<size_t>(round)];
        }
    });
    survey.join();
    notifier.join();
    // A wait that ran into its limit logs an Error entry, which the test would see.
    return seen == kRounds ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    CLogFile::Instance().WriteStartBanner();
    if (argc > 1 && std::string(argv[1]) == "notifications")
        return ReplayNotifications();
    if (argc > 1 && std::string(argv[1]) == "notification-thread")
        return DeliverFromAnotherThread();

    CRecordingInventoryView view;
    const bool result = TakeWlanInventory(view);

    QJsonObject out;
    out["result"] = result;
    out["title"] = QString::fromStdString(view.m_title);
    QJsonArray rows;
    for (int row = 0; row < view.m_picker.rowCount(); ++row) {
        QJsonArray columns;
        for (int column = 0; column < CPickerListModel::kColumns; ++column)
            columns.append(view.m_picker.ItemText(row, column));
        rows.append(columns);
    }
    out["rows"] = rows;
    QJsonArray lists;
    for (const auto& list : view.m_networkLists) {
        QJsonArray records;
        for (const NetworkRecord& record : list)
            records.append(QJsonObject{{"ssid", QString::fromStdString(record.ssid)},
                                       {"details", QString::fromStdString(record.details)}});
        lists.append(records);
    }
    out["lists"] = lists;
    QJsonArray boxes;
    for (const std::string& text : view.m_errorBoxes)
        boxes.append(QString::fromStdString(text));
    out["errorBoxes"] = boxes;
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
