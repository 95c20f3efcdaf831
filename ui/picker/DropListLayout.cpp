#include "ui/picker/DropListLayout.h"

#include "ui/picker/CSkinListCtrl.h"
#include "ui/picker/ListStyles.h"

#include <QColor>
#include <QString>

void ConfigureDropList(CSkinListCtrl& list) {
    list.InitSkin();
    list.SetBkColor(QColor(175, 199, 223));
    list.SetTextColor(QColor(0, 0, 127));
    list.ModifyStyle(0, ListStyles::LVS_REPORT);
    list.SetExtendedStyle(ListStyles::LVS_EX_GRIDLINES | ListStyles::LVS_EX_FULLROWSELECT |
                          ListStyles::LVS_EX_INFOTIP);
    list.InsertColumn(0, QStringLiteral("SSID"), 200);
    list.InsertColumn(1, QStringLiteral("BSS Network type"), 110);
    list.InsertColumn(2, QStringLiteral("Signal"), 50);
    list.InsertColumn(3, QStringLiteral("Security"), 50);
    list.InsertColumn(4, QStringLiteral("Auth Algorithm"), 100);
    list.AttachSkinHeader();
}
