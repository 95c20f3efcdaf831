#include "PickerTestSupport.h"

#include "ui/picker/SkinBitmaps.h"

#include <QScrollBar>
#include <QTimer>

#include <memory>

namespace {
// A report-view list with the skinned bars, shown, with `rows` rows and one
// column `columnWidth` wide, 300 pixels wide and 200 high.
class BarFixture : public ::testing::Test {
protected:
    void Build(int rows, int columnWidth) {
        list = std::make_unique<CSkinListCtrl>();
        list->setGeometry(50, 50, 300, 200);
        list->InitSkin();
        list->ModifyStyle(0, ListStyles::LVS_REPORT);
        list->InsertColumn(0, QStringLiteral("SSID"), columnWidth);
        list->AttachSkinHeader();
        for (int row = 0; row < rows; ++row)
            list->InsertItem(row, QStringLiteral("Net%1").arg(row));
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        QTest::qWait(10);
        vbar = list->VerticalBar();
        hbar = list->HorizontalBar();
    }

    // Rows so that the vertical scroll limit is exactly `limit`.
    void BuildWithVerticalLimit(int limit) {
        Build(100, 200);
        const int visible = 100 - list->GetScrollLimit(Qt::Vertical);
        Build(visible + limit, 200);
        ASSERT_EQ(list->GetScrollLimit(Qt::Vertical), limit);
    }

    void SetVerticalBarHeight(int height) {
        vbar->resize(12, height);
        vbar->SyncThumb();
    }

    int VPos() const { return list->GetScrollPos(Qt::Vertical); }
    int HPos() const { return list->GetScrollPos(Qt::Horizontal); }

    std::unique_ptr<CSkinListCtrl> list;
    CSkinVerticleScrollbar* vbar = nullptr;
    CSkinHorizontalScrollbar* hbar = nullptr;
};

QRect Edges(int l, int t, int r, int b) {
    return QRect(l, t, r - l, b - t);
}

struct VerticalGeometry {
    int height;
    QRect up, down;
    int thumbLowest, thumbHighest;
};

TEST_F(BarFixture, VerticalGeometryTable) {
    BuildWithVerticalLimit(10);
    const VerticalGeometry cases[] = {
        {200, Edges(0, 11, 12, 37), Edges(0, 163, 12, 189), 36, 138},
        {120, Edges(0, 11, 12, 37), Edges(0, 83, 12, 109), 36, 58},
        {12, Edges(0, 11, 12, 37), Edges(0, -25, 12, 1), 36, 36}, // shorter than its arrows
    };
    for (const VerticalGeometry& c : cases) {
        vbar->resize(12, c.height);
        list->verticalScrollBar()->setValue(0);
        vbar->SyncThumb();
        EXPECT_EQ(vbar->UpArrowRect(), c.up) << c.height;
        EXPECT_EQ(vbar->DownArrowRect(), c.down) << c.height;
        EXPECT_EQ(vbar->ThumbTop(), c.thumbLowest) << c.height;
        EXPECT_EQ(vbar->ThumbRect(), Edges(0, c.thumbLowest, 12, c.thumbLowest + 26)) << c.height;
        list->verticalScrollBar()->setValue(10);
        vbar->SyncThumb();
        EXPECT_EQ(vbar->ThumbTop(), c.thumbHighest) << c.height;
    }
}

struct HorizontalGeometry {
    int width;
    QRect left, right;
    int thumbLowest, thumbHighest;
};

TEST_F(BarFixture, HorizontalGeometryTable) {
    Build(3, 738); // 450 pixels more than the list shows beside its 12-pixel bar
    ASSERT_EQ(list->GetScrollLimit(Qt::Horizontal), 450);
    const HorizontalGeometry cases[] = {
        {300, Edges(0, 0, 26, 20), Edges(274, 0, 300, 20), 25, 249},
        {120, Edges(0, 0, 26, 20), Edges(94, 0, 120, 20), 25, 69},
        {40, Edges(0, 0, 26, 20), Edges(14, 0, 40, 20), 25, 25},
    };
    for (const HorizontalGeometry& c : cases) {
        hbar->resize(c.width, 12);
        list->horizontalScrollBar()->setValue(0);
        hbar->SyncThumb();
        EXPECT_EQ(hbar->LeftArrowRect(), c.left) << c.width;
        EXPECT_EQ(hbar->RightArrowRect(), c.right) << c.width;
        EXPECT_EQ(hbar->ThumbLeft(), c.thumbLowest) << c.width;
        list->horizontalScrollBar()->setValue(450);
        hbar->SyncThumb();
        EXPECT_EQ(hbar->ThumbLeft(), c.thumbHighest) << c.width;
    }
}

TEST_F(BarFixture, SyncThumbWorkedExamples) {
    BuildWithVerticalLimit(10);
    SetVerticalBarHeight(200);
    list->verticalScrollBar()->setValue(5);
    vbar->SyncThumb();
    EXPECT_DOUBLE_EQ(vbar->PixelsPerStep(), 10.2);
    EXPECT_EQ(vbar->ThumbTop(), 87);
    list->verticalScrollBar()->setValue(10);
    vbar->SyncThumb();
    EXPECT_EQ(vbar->ThumbTop(), 138);

    Build(3, 738);
    hbar->resize(300, 12);
    list->horizontalScrollBar()->setValue(450);
    hbar->SyncThumb();
    EXPECT_DOUBLE_EQ(hbar->PixelsPerStep(), 0.5);
    EXPECT_EQ(hbar->ThumbLeft(), 249); // 250 clamped to W - 51
}

// Each piece sits where the geometry puts it: sample pixels equal the bitmap's.
TEST_F(BarFixture, PiecesAreDrawnInPlace) {
    BuildWithVerticalLimit(10);
    SetVerticalBarHeight(200);
    list->verticalScrollBar()->setValue(5);
    vbar->SyncThumb(); // thumb at 87
    const QImage v = vbar->grab().toImage();
    struct Sample {
        int id;
        QPoint at;
        QPoint inPiece;
    };
    const Sample vertical[] = {
        {246, {0, 0}, {0, 0}},   {246, {0, 0}, {5, 6}},    {242, {0, 11}, {5, 11}},
        {242, {0, 11}, {1, 1}},  {245, {0, 163}, {5, 14}}, {250, {1, 189}, {10, 5}},
        {250, {1, 189}, {4, 4}}, {244, {0, 87}, {4, 8}},   {244, {0, 87}, {2, 8}},
    };
    for (const Sample& s : vertical)
        EXPECT_EQ(Pixel(v, s.at.x() + s.inPiece.x(), s.at.y() + s.inPiece.y()),
                  SkinBitmap(s.id).pixelColor(s.inPiece))
            << s.id << " at " << s.inPiece.x() << "," << s.inPiece.y();
    // The track is the one-pixel-high bitmap stretched down the bar.
    for (int x : {0, 1, 6, 11})
        EXPECT_EQ(Pixel(v, x, 60), SkinBitmap(243).pixelColor(x, 0)) << x;

    // No thumb without anything to scroll: the track shows where it would be.
    Build(3, 200);
    SetVerticalBarHeight(200);
    ASSERT_EQ(list->GetScrollLimit(Qt::Vertical), 0);
    const QImage empty = vbar->grab().toImage();
    EXPECT_EQ(Pixel(empty, 4, 36 + 8), SkinBitmap(243).pixelColor(4, 0));

    Build(3, 738);
    hbar->resize(300, 12);
    hbar->SyncThumb(); // thumb at 25
    const QImage h = hbar->grab().toImage();
    const Sample horizontal[] = {
        {240, {0, 0}, {7, 6}},  {240, {0, 0}, {0, 0}},  {238, {274, 0}, {17, 6}},
        {237, {25, 0}, {7, 4}}, {237, {25, 0}, {8, 4}},
    };
    for (const Sample& s : horizontal)
        EXPECT_EQ(Pixel(h, s.at.x() + s.inPiece.x(), s.at.y() + s.inPiece.y()),
                  SkinBitmap(s.id).pixelColor(s.inPiece))
            << s.id;
    for (int y : {0, 1, 6, 11})
        EXPECT_EQ(Pixel(h, 150, y), SkinBitmap(239).pixelColor(0, y)) << y;
}

TEST_F(BarFixture, ArrowClickScrollsOneLineAtTheRelease) {
    Build(100, 200);
    list->verticalScrollBar()->setValue(8);
    vbar->SyncThumb();
    const QPoint up = vbar->UpArrowRect().center();
    QTest::mousePress(vbar, Qt::LeftButton, {}, up);
    EXPECT_EQ(VPos(), 8); // nothing at the press
    QTest::mouseRelease(vbar, Qt::LeftButton, {}, up);
    EXPECT_EQ(VPos(), 7);

    const QPoint down = vbar->DownArrowRect().center();
    QTest::mousePress(vbar, Qt::LeftButton, {}, down);
    QTest::mouseRelease(vbar, Qt::LeftButton, {}, down);
    EXPECT_EQ(VPos(), 8);
}

TEST_F(BarFixture, HeldArrowWaitsThenRepeats) {
    Build(100, 200);
    list->verticalScrollBar()->setValue(40);
    vbar->SyncThumb();
    auto* delay = vbar->findChild<QTimer*>(QStringLiteral("timer2"));
    auto* repeat = vbar->findChild<QTimer*>(QStringLiteral("timer1"));
    ASSERT_TRUE(delay && repeat);

    const QPoint up = vbar->UpArrowRect().center();
    QTest::mousePress(vbar, Qt::LeftButton, {}, up);
    EXPECT_TRUE(delay->isActive());
    EXPECT_EQ(delay->interval(), 250);
    EXPECT_FALSE(repeat->isActive());
    EXPECT_EQ(VPos(), 40);

    // After the delay the repeat takes over, one line per 50 ms tick.
    QTRY_VERIFY_WITH_TIMEOUT(repeat->isActive(), 5000);
    EXPECT_FALSE(delay->isActive());
    EXPECT_EQ(repeat->interval(), 50);
    QTRY_VERIFY_WITH_TIMEOUT(VPos() <= 38, 5000);

    const int before = VPos();
    QTest::mouseRelease(vbar, Qt::LeftButton, {}, up);
    const int after = VPos();
    EXPECT_LE(after, before - 1); // one more line at the release
    EXPECT_FALSE(repeat->isActive());
    QTest::qWait(120);
    EXPECT_EQ(VPos(), after); // and nothing after it
}

TEST_F(BarFixture, TrackClickScrollsOnePage) {
    Build(100, 200);
    vbar->SyncThumb(); // thumb at the top
    const int page = list->verticalScrollBar()->pageStep();
    ASSERT_GT(page, 1);
    const QPoint track(6, vbar->DownArrowRect().top() - 5);
    QTest::mousePress(vbar, Qt::LeftButton, {}, track);
    QTest::mouseRelease(vbar, Qt::LeftButton, {}, track);
    EXPECT_EQ(VPos(), page);

    // Pressed on the track, released on the down arrow: the arrow was not held,
    // so no line, but still one page.
    QTest::mousePress(vbar, Qt::LeftButton, {}, track);
    QTest::mouseRelease(vbar, Qt::LeftButton, {}, vbar->DownArrowRect().center());
    EXPECT_EQ(VPos(), 2 * page);
}

TEST_F(BarFixture, HorizontalTrackAndArrowRelease) {
    Build(3, 738);
    hbar->SyncThumb();
    const int page = list->horizontalScrollBar()->pageStep();
    const int line = list->horizontalScrollBar()->singleStep();
    const QPoint trackRight(hbar->RightArrowRect().left() - 20, 6);
    QTest::mousePress(hbar, Qt::LeftButton, {}, trackRight);
    QTest::mouseRelease(hbar, Qt::LeftButton, {}, trackRight);
    EXPECT_EQ(HPos(), qMin(page, 450));

    list->horizontalScrollBar()->setValue(0);
    hbar->SyncThumb();
    // Pressed on the track, released on the right arrow: one line and no page.
    QTest::mousePress(hbar, Qt::LeftButton, {}, trackRight);
    QTest::mouseRelease(hbar, Qt::LeftButton, {}, hbar->RightArrowRect().center());
    EXPECT_EQ(HPos(), line);
}

TEST_F(BarFixture, DraggingTheThumbScrollsTheList) {
    BuildWithVerticalLimit(10);
    SetVerticalBarHeight(200);
    const QPoint grip(6, vbar->ThumbTop() + 13);
    QTest::mousePress(vbar, Qt::LeftButton, {}, grip);
    // Thumb top 97: (97 - 36) / 10.2 = 5.98, so row 5.
    QTest::mouseMove(vbar, QPoint(6, 110));
    EXPECT_EQ(VPos(), 5);
    EXPECT_EQ(vbar->ThumbTop(), 97);
    // Past the end the list stops at its last position and the thumb at its last place.
    QTest::mouseMove(vbar, QPoint(6, 400));
    EXPECT_EQ(VPos(), 10);
    EXPECT_EQ(vbar->ThumbTop(), 138);
    QTest::mouseRelease(vbar, Qt::LeftButton, {}, QPoint(6, 400));
    EXPECT_EQ(VPos(), 10); // a drag's release scrolls no page

    Build(3, 738);
    hbar->resize(300, 12);
    hbar->SyncThumb();
    QTest::mousePress(hbar, Qt::LeftButton, {}, QPoint(hbar->ThumbLeft() + 13, 6));
    // Thumb left 125: (125 - 25) / 0.5 = 200 pixels.
    QTest::mouseMove(hbar, QPoint(138, 6));
    EXPECT_EQ(HPos(), 200);
    QTest::mouseRelease(hbar, Qt::LeftButton, {}, QPoint(138, 6));
    EXPECT_EQ(HPos(), 200);
}
} // namespace
