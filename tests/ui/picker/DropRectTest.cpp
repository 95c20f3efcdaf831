#include "PickerTestSupport.h"

#include "ui/picker/CListComboBox.h"
#include "ui/picker/DropRect.h"

#include <QGuiApplication>

namespace {
struct DropCase {
    const char* name;
    QRect combo;
    int screenHeight;
    int rows;
    bool report;
    bool checkBoxes;
    int columnsWidth;
    QRect expected;
};

// Combo 300 x 24 at (100, 200): its bottom edge (exclusive) is 224. Caption 23.
// With rows: header 24 + 17 a row + frame 2 + bottom bar 12; columns + frame 2 +
// right bar 12. Opened above, the list ends two pixels above the combo.
const DropCase kDropCases[] = {
    {"no rows", {100, 200, 300, 24}, 1080, 0, true, false, 0, {100, 224, 300, 150}},
    {"one row", {100, 200, 300, 24}, 1080, 1, true, false, 0, {100, 224, 300, 150}},
    {"eight rows under the header", {100, 200, 300, 24}, 1080, 8, true, false, 0, {100, 224, 300, 174}},
    {"eight rows, no header", {100, 200, 300, 24}, 1080, 8, false, false, 0, {100, 224, 300, 150}},
    {"check-box row counts too", {100, 200, 300, 24}, 1080, 8, true, true, 0, {100, 224, 300, 191}},
    {"very many rows: half the screen",
     {100, 200, 300, 24},
     1080,
     1000,
     true,
     false,
     0,
     {100, 224, 300, 540}},
    {"odd screen height halves down", {100, 200, 300, 24}, 1081, 1000, true, false, 0, {100, 224, 300, 540}},
    {"just fits below", {100, 883, 300, 24}, 1080, 0, true, false, 0, {100, 907, 300, 150}},
    {"one pixel short: opens above, one taller",
     {100, 884, 300, 24},
     1080,
     0,
     true,
     false,
     0,
     {100, 732, 300, 151}},
    {"near the bottom with rows", {100, 900, 300, 24}, 1080, 8, true, false, 0, {100, 724, 300, 175}},
    {"columns wider than the combo", {100, 200, 300, 24}, 1080, 8, true, false, 510, {100, 224, 524, 174}},
    {"combo wider than the columns", {100, 200, 600, 24}, 1080, 8, true, false, 510, {100, 224, 600, 174}},
};

TEST(DropRect, FollowsThePlacementRules) {
    for (const DropCase& c : kDropCases) {
        DropRectInput in;
        in.comboRect = c.combo;
        in.screenHeight = c.screenHeight;
        in.rowCount = c.rows;
        in.reportView = c.report;
        in.checkBoxes = c.checkBoxes;
        in.columnsWidth = c.columnsWidth;
        EXPECT_EQ(DropRectFor(in), c.expected) << c.name;
    }
}

// The real drop-down measures its combo, rows and header and shows itself there.
TEST(DropRect, DropDownOpensUnderItsComboAsWideAsItsColumns) {
    QWidget host;
    host.setGeometry(0, 0, 400, 200);
    auto* list = new CComboListCtrlExt;
    CListComboBox picker(list, &host);
    picker.setGeometry(10, 20, 300, 24);
    ConfigureLikeMainWindow(list);
    AddNetworkRows(list, 8);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QRect rc;
    const QRect returned = list->CalcDropRect(rc);
    const QPoint comboOnScreen = picker.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(rc, QRect(comboOnScreen.x(), comboOnScreen.y() + 24, 510 + 14, 24 + 8 * 17 + 14));
    EXPECT_EQ(returned, rc);

    list->ShowDropList(rc);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->geometry(), rc);
    // The skinned bars stand inside the drop-down's frame, along its right and
    // bottom edges, over the strips the list keeps free for them.
    EXPECT_EQ(list->VerticalBar()->geometry(), QRect(rc.width() - 13, 1, 12, rc.height() - 2));
    EXPECT_EQ(list->HorizontalBar()->geometry(), QRect(1, rc.height() - 13, rc.width() - 14, 12));
    EXPECT_EQ(list->viewport()->geometry().right(), rc.width() - 14);
    EXPECT_EQ(list->viewport()->geometry().bottom(), rc.height() - 14);
    // Every row shows whole, and every column.
    EXPECT_LE(list->GetItemRect(7).bottom(), list->viewport()->height() - 1);
    EXPECT_EQ(list->GetScrollLimit(Qt::Vertical), 0);
    EXPECT_EQ(list->GetScrollLimit(Qt::Horizontal), 0);
    EXPECT_TRUE(list->VerticalBar()->isVisible());
    list->hide();
    EXPECT_FALSE(list->VerticalBar()->isVisible());
    delete list;
}
} // namespace
