// Takes the Wi-Fi inventory the way the program does at start-up, then prints what
// reached the window (result, title, picker rows, network lists, message boxes) as
// JSON on standard output. The log goes beside the executable, as the program's does.
#include "log/LogFile.h"
#include "tests/wlan/RecordingInventoryView.h"
#include "wlan/WlanInventory.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    CLogFile::Instance().WriteStartBanner();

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
