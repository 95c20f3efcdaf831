#include "tests/wlan/PickerListModel.h"

#include <gtest/gtest.h>

TEST(PickerListModel, InsertsAtRowsAndSetsColumns) {
    CPickerListModel model;
    EXPECT_EQ(model.InsertItem(0, "b"), 0);
    EXPECT_EQ(model.InsertItem(0, "a"), 0);
    EXPECT_EQ(model.InsertItem(7, "c"), 2);
    EXPECT_TRUE(model.SetItemText(1, 4, "RSNA with PSK"));
    EXPECT_FALSE(model.SetItemText(3, 1, "x"));
    EXPECT_FALSE(model.SetItemText(0, 5, "x"));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.ItemText(0, 0), "a");
    EXPECT_EQ(model.ItemText(1, 0), "b");
    EXPECT_EQ(model.ItemText(1, 4), "RSNA with PSK");
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "c");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "BSS Network type");
}

// A row keeps its SSID bytes apart from the text shown: zero bytes and bytes that
// are not UTF-8 survive, and inserting rows above moves them with their row.
TEST(PickerListModel, KeepsEachRowsSsidBytes) {
    CPickerListModel model;
    const QByteArray latin("Caf\xE9", 4);
    const QByteArray withZero("A\0BC", 4);
    model.InsertItem(0, "Caf\\xE9");
    EXPECT_TRUE(model.SetItemSsid(0, latin));
    model.InsertItem(0, "A\\x00BC");
    EXPECT_TRUE(model.SetItemSsid(0, withZero));
    EXPECT_FALSE(model.SetItemSsid(2, "x"));
    EXPECT_EQ(model.ItemSsid(0), withZero);
    EXPECT_EQ(model.ItemSsid(1), latin);
    EXPECT_EQ(model.data(model.index(1, 0), CPickerListModel::SsidRole).toByteArray(), latin);
    EXPECT_EQ(model.ItemText(1, 0), "Caf\\xE9");
    EXPECT_EQ(model.ItemSsid(5), QByteArray());
}
