// Takes the Wi-Fi inventory the way the program does at start-up, then prints what
// reached the window (result, title, picker rows, network lists, message boxes) as
// JSON on standard output. The log goes beside the executable, as the program's does.
//
// With "notifications": hands the notification handler a fixed series of records and
// prints the scan flag after each, one 0 or 1 per record.
#include "log/LogFile.h"
#include "tests/wlan/RecordingInventoryView.h"
#include "wlan/ScanNotification.h"
#include "wlan/WlanInventory.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    CLogFile::Instance().WriteStartBanner();
    if (argc > 1 && std::string(argv[1]) == "notifications")
        return ReplayNotifications();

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
