#include "PickerTestSupport.h"

#include "ui/picker/CSkinHeaderCtrl.h"
#include "ui/picker/SkinBitmaps.h"

#include <QHelpEvent>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolTip>

#include <memory>

namespace {
const QColor kGround(175, 199, 223);
const QColor kSelText(229, 229, 229);
const QColor kSelBack(115, 123, 165);
const QColor kText(0, 0, 127);

class SkinListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        list = std::make_unique<CSkinListCtrl>();
        list->setGeometry(40, 40, 560, 200);
        ConfigureLikeMainWindow(list.get());
        AddNetworkRows(list.get(), 3);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }

    QRect RowRect(int row) const { return list->GetItemRect(row); }

    static int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    }

    std::unique_ptr<CSkinListCtrl> list;
};

TEST_F(SkinListFixture, SelectedRowUsesFixedColoursAndStaysSelected) {
    list->setCurrentIndex(list->model()->index(1, 0)); // selects row 1, the mark goes there
    ASSERT_EQ(list->GetSelectedCount(), 1);
    const QImage shot = list->viewport()->grab().toImage();

    const QRect selected = RowRect(1);
    // A blank spot at the right of the first cell, away from text and grid lines.
    EXPECT_EQ(Pixel(shot, 190, selected.center().y()), kSelBack);
    EXPECT_GT(CountColour(shot, selected, kSelText), 0);
    EXPECT_EQ(CountColour(shot, selected, kText), 0);

    const QRect plain = RowRect(0);
    EXPECT_EQ(Pixel(shot, 190, plain.center().y()), kGround);
    EXPECT_GT(CountColour(shot, plain, kText), 0);
    EXPECT_EQ(CountColour(shot, plain, kSelText), 0);

    // Drawing leaves the selection as it was.
    EXPECT_EQ(list->GetSelectedCount(), 1);
    EXPECT_EQ(list->GetSelectionMark(), 1);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(1, QModelIndex()));
}

TEST_F(SkinListFixture, GroundBelowTheLastRowAndUnderUnselectedText) {
    list->SetBkColor(Qt::yellow); // the ground stays the skin's, whatever the owner sets
    const QImage shot = list->viewport()->grab().toImage();
    const int below = RowRect(2).bottom() + 20;
    ASSERT_LT(below, shot.height());
    for (int x : {5, 150, 400, shot.width() - 1})
        EXPECT_EQ(Pixel(shot, x, below), kGround) << x;
}

TEST_F(SkinListFixture, HeaderStripGlossAndEdges) {
    auto* header = list->GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->IsSubclassed());
    const QImage shot = header->viewport()->grab().toImage();
    const QImage gloss = SkinBitmap(230);
    // Row 0 carries the items' one-pixel top line; below it the strip is the ground colour.
    for (int y : {1, 5, 12, 23}) {
        EXPECT_EQ(Pixel(shot, 0, y), QColor(127, 0, 0)) << y;
        EXPECT_EQ(Pixel(shot, 1, y), QColor(127, 0, 0)) << y;
    }
    // Past the last column the gloss shows, each bitmap row two pixels high.
    for (int y : {0, 3, 13, 22, 23})
        EXPECT_EQ(Pixel(shot, 540, y), gloss.pixelColor(0, y / 2)) << y;
    // Column edges: the first column's left piece just inside the strip, every
    // column's right piece at its last two pixels.
    EXPECT_EQ(Pixel(shot, 2, 10), SkinBitmap(231).pixelColor(0, 5));
    EXPECT_EQ(Pixel(shot, 3, 10), SkinBitmap(231).pixelColor(1, 5));
    const QRect ssid = header->GetItemRect(0);
    EXPECT_EQ(Pixel(shot, ssid.left() + ssid.width() - 1, 10), SkinBitmap(236).pixelColor(1, 5));
    EXPECT_EQ(Pixel(shot, ssid.left() + ssid.width() - 2, 10), SkinBitmap(236).pixelColor(0, 5));
    // A one-pixel line along each item's top.
    EXPECT_EQ(Pixel(shot, 100, 0), gloss.pixelColor(0, 0));
}

TEST_F(SkinListFixture, HeadingTooWideEndsWithEllipsis) {
    auto* header = list->GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    header->resizeSection(1, 40);
    const QString shown = header->DisplayedText(1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QStringLiteral("BSS Network type").startsWith(shown.chopped(1)));
    EXPECT_EQ(header->DisplayedText(0), QStringLiteral("SSID"));

    // The text is drawn in black, inside the item less two pixels on each side.
    const QImage shot = header->viewport()->grab().toImage();
    const QRect item = header->GetItemRect(1);
    int inside = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = item.left(); x < item.left() + item.width(); ++x) {
            if (Pixel(shot, x, y) != QColor(Qt::black))
                continue;
            ++inside;
            EXPECT_TRUE(item.adjusted(2, 2, -2, -2).contains(x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(inside, 0);
}

// What a tip shows, as the user reads it.
QString ShownTip() {
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    return shown.toPlainText();
}

TEST_F(SkinListFixture, InfoTipShowsTheFullTextOfACutOffCell) {
    list->header()->resizeSection(1, 40); // "Infrastructure" no longer fits
    const QPoint cutOff(list->columnViewportPosition(1) + 10, RowRect(0).center().y());
    QHelpEvent cutOffTip(QEvent::ToolTip, cutOff, list->viewport()->mapToGlobal(cutOff));
    QCoreApplication::sendEvent(list->viewport(), &cutOffTip);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(ShownTip(), QStringLiteral("Infrastructure"));

    const QPoint fits(10, RowRect(0).center().y()); // "Net0" in a 200-pixel column
    QHelpEvent fitsTip(QEvent::ToolTip, fits, list->viewport()->mapToGlobal(fits));
    QCoreApplication::sendEvent(list->viewport(), &fitsTip);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

// An SSID comes from the air: markup in it is shown as the characters it is.
TEST_F(SkinListFixture, InfoTipShowsMarkupAsText) {
    const QString ssid = QStringLiteral("<b>Free</b> &amp; <img src=x> <a href=\"y\">wifi</a> with a long tail");
    list->SetItemText(0, 0, ssid);
    list->header()->resizeSection(0, 40);
    const QPoint cell(10, RowRect(0).center().y());
    QHelpEvent tip(QEvent::ToolTip, cell, list->viewport()->mapToGlobal(cell));
    QCoreApplication::sendEvent(list->viewport(), &tip);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(ShownTip(), ssid);
    QToolTip::hideText();
}

TEST(SkinListColumns, InsertColumnAndItemsFillTheReport) {
    CSkinListCtrl list;
    list.InsertItem(0, QStringLiteral("HomeNet")); // a row before any column
    list.ModifyStyle(0, ListStyles::LVS_REPORT);
    EXPECT_EQ(list.InsertColumn(0, QStringLiteral("SSID"), 200), 0);
    EXPECT_EQ(list.InsertColumn(5, QStringLiteral("Signal"), 50), 1); // past the end: appended
    EXPECT_TRUE(list.SetItemText(0, 1, QStringLiteral("92")));
    EXPECT_FALSE(list.SetItemText(0, 2, QStringLiteral("none"))); // no such column
    EXPECT_EQ(list.InsertItem(99, QStringLiteral("Cafe")), 1);
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("HomeNet"));
    EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("92"));
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("Cafe"));
    EXPECT_EQ(list.header()->sectionSize(0), 200);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetSelectionMark(), -1);
}
} // namespace
