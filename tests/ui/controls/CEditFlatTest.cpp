#include "ui/controls/CEditFlat.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr QSize kEditSize(200, 30);
const QColor kFace(10, 20, 30), kDarkShadow(40, 50, 60), kShadow(70, 80, 90), kHighlight(200, 210, 220);

QPalette DistinctPalette(QPalette palette) {
    palette.setColor(QPalette::Button, kFace);
    palette.setColor(QPalette::Shadow, kDarkShadow);
    palette.setColor(QPalette::Dark, kShadow);
    palette.setColor(QPalette::Light, kHighlight);
    return palette;
}

// The eight points that tell the two rings' four sides apart, with the colour
// each shows: outer top, left, right, bottom, then the inner ring's.
struct Rings {
    QColor outerTop, outerLeft, outerRight, outerBottom, innerTop, innerLeft, innerRight, innerBottom;
    bool operator==(const Rings&) const = default;
};

Rings ReadRings(const QImage& image) {
    const int w = image.width(), h = image.height();
    return Rings{image.pixelColor(w / 2, 0),     image.pixelColor(0, h / 2),
                 image.pixelColor(w - 1, h / 2), image.pixelColor(w / 2, h - 1),
                 image.pixelColor(w / 2, 1),     image.pixelColor(1, h / 2),
                 image.pixelColor(w - 2, h / 2), image.pixelColor(w / 2, h - 2)};
}

const Rings kSunken{kShadow, kShadow, kHighlight, kHighlight, kDarkShadow, kDarkShadow, kFace, kFace};
const Rings kFlat{kHighlight, kHighlight, kHighlight, kHighlight,
                  kHighlight, kHighlight, kHighlight, kHighlight};

void PrintTo(const Rings& r, std::ostream* os) {
    for (const QColor& c : {r.outerTop, r.outerLeft, r.outerRight, r.outerBottom, r.innerTop, r.innerLeft,
                            r.innerRight, r.innerBottom})
        *os << c.name().toStdString() << ' ';
}

// A field in a window beside another one that takes the window's first focus.
struct ShownEdit : testing::Test {
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    CEditFlat* edit = new CEditFlat(&window);

    void SetUp() override {
        window.resize(300, 120);
        other->setGeometry(10, 80, 100, 25);
        edit->setGeometry(QRect(QPoint(50, 30), kEditSize));
        edit->setPalette(DistinctPalette(edit->palette()));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        ASSERT_TRUE(other->hasFocus());
    }
    Rings Look() { return ReadRings(edit->grab().toImage()); }
    bool Captured() const { return QWidget::mouseGrabber() == edit; }
};

} // namespace

TEST(CEditFlatGeometry, ClientRectLeavesRoomForBorderAndScrollBars) {
    struct Case {
        CEditFlat::ScrollBars bars;
        bool rightToLeft;
        QRect client;
    };
    const Case cases[] = {
        {{}, false, QRect(QPoint(2, 2), QPoint(197, 27))},
        {{.vertical = true}, false, QRect(QPoint(2, 2), QPoint(180, 27))},
        {{.vertical = true}, true, QRect(QPoint(19, 2), QPoint(197, 27))},
        {{.horizontal = true}, false, QRect(QPoint(2, 2), QPoint(197, 10))},
        {{.vertical = true, .horizontal = true}, false, QRect(QPoint(2, 2), QPoint(180, 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vertical " << c.bars.vertical << " horizontal "
                                        << c.bars.horizontal << " right-to-left " << c.rightToLeft);
        QWidget parent;
        parent.setLayoutDirection(c.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        CEditFlat edit(c.bars, &parent);
        edit.resize(kEditSize);
        EXPECT_EQ(edit.ClientRect(), c.client);
        // The outer ring always runs along the field's own edge.
        EXPECT_EQ(edit.FrameRect(), QRect(QPoint(0, 0), kEditSize));
    }
}

TEST(CEditFlatGeometry, VerticalScrollBarRoomFollowsItsSide) {
    CEditFlat edit({.vertical = true}, nullptr);
    EXPECT_EQ(edit.RightScrollWidth(), 17);
    edit.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(edit.LeftScrollWidth(), 17);
    EXPECT_EQ(edit.RightScrollWidth(), 0);
    // Another style change leaves the side alone.
    edit.setPalette(DistinctPalette(edit.palette()));
    edit.setEnabled(false);
    EXPECT_EQ(edit.LeftScrollWidth(), 17);
    edit.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(edit.LeftScrollWidth(), 0);
    EXPECT_EQ(edit.RightScrollWidth(), 17);
}

TEST(CEditFlatFrame, TwoRingsFlatWhenIdleSunkenWhenHot) {
    CEditFlat edit;
    edit.resize(kEditSize);
    edit.setPalette(DistinctPalette(edit.palette()));
    EXPECT_EQ(ReadRings(edit.grab().toImage()), kFlat);
    // The corners the two sides share belong to the right and bottom sides.
    edit.setFocus(); // without an active window the field still records the focus
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(&edit, &focusIn);
    ASSERT_TRUE(edit.IsHot());
    const QImage hot = edit.grab().toImage();
    EXPECT_EQ(ReadRings(hot), kSunken);
    EXPECT_EQ(hot.pixelColor(0, 0), kShadow);
    EXPECT_EQ(hot.pixelColor(199, 0), kHighlight);
    EXPECT_EQ(hot.pixelColor(0, 29), kHighlight);
    EXPECT_EQ(hot.pixelColor(1, 1), kDarkShadow);
    EXPECT_EQ(hot.pixelColor(198, 1), kFace);
    EXPECT_EQ(hot.pixelColor(1, 28), kFace);
    // Inside the rings the line edit paints its own base.
    EXPECT_EQ(hot.pixelColor(100, 2), edit.palette().color(QPalette::Base));
}

TEST(CEditFlatFrame, ColourChangeShowsAtTheNextPaint) {
    CEditFlat edit;
    edit.resize(kEditSize);
    edit.setPalette(DistinctPalette(edit.palette()));
    QPalette changed = edit.palette();
    changed.setColor(QPalette::Light, QColor(1, 2, 3));
    edit.setPalette(changed);
    EXPECT_EQ(ReadRings(edit.grab().toImage()).outerTop, QColor(1, 2, 3));
}

TEST_F(ShownEdit, PointerOverClientAreaCapturesAndLeavingReleases) {
    EXPECT_EQ(Look(), kFlat);
    // The border ring is not yet inside the field.
    QTest::mouseMove(edit, QPoint(1, 15));
    EXPECT_FALSE(edit->IsHot());
    EXPECT_FALSE(Captured());

    QTest::mouseMove(edit, QPoint(100, 15));
    EXPECT_TRUE(edit->IsHot());
    EXPECT_TRUE(Captured());
    EXPECT_EQ(Look(), kSunken);

    // Onto the border ring: outside the client rectangle, so flat and released.
    QTest::mouseMove(edit, QPoint(100, 1));
    EXPECT_FALSE(edit->IsHot());
    EXPECT_FALSE(Captured());
    EXPECT_EQ(Look(), kFlat);

    // Out across the window: the capture brings the move to the field.
    QTest::mouseMove(edit, QPoint(100, 15));
    ASSERT_TRUE(Captured());
    QTest::mouseMove(&window, QPoint(5, 5));
    EXPECT_FALSE(edit->IsHot());
    EXPECT_FALSE(Captured());
}

TEST_F(ShownEdit, FocusKeepsTheSunkenLookWithoutCapture) {
    edit->setFocus();
    ASSERT_TRUE(edit->IsFocused());
    EXPECT_EQ(Look(), kSunken);
    QTest::mouseMove(edit, QPoint(100, 15));
    QTest::mouseMove(&window, QPoint(5, 5));
    EXPECT_FALSE(Captured());
    EXPECT_TRUE(edit->IsHot());
    EXPECT_EQ(Look(), kSunken);
}

TEST_F(ShownEdit, HoverCaptureEndsWhenTheFieldTakesTheFocus) {
    QTest::mouseMove(edit, QPoint(100, 15));
    ASSERT_TRUE(Captured());
    edit->setFocus();
    EXPECT_FALSE(Captured());
    // The capture no longer steers the pointer's moves to the field.
    QTest::mouseMove(&window, QPoint(20, 90));
    EXPECT_TRUE(edit->IsHot());
}

TEST_F(ShownEdit, LosingTheFocusUnderThePointerShowsFlatUntilTheNextMove) {
    QTest::mouseMove(edit, QPoint(100, 15));
    edit->setFocus();
    other->setFocus();
    ASSERT_FALSE(edit->IsFocused());
    EXPECT_EQ(Look(), kFlat);
    QTest::mouseMove(edit, QPoint(101, 15));
    EXPECT_EQ(Look(), kSunken);
}

TEST_F(ShownEdit, DisablingTheHoveredFieldReleasesTheCapture) {
    QTest::mouseMove(edit, QPoint(100, 15));
    ASSERT_TRUE(Captured());
    edit->setEnabled(false);
    EXPECT_FALSE(Captured());
    EXPECT_FALSE(edit->IsHot());
}

// What an input method is told, asked the way the platform asks the focused field: a
// masked field gives away none of its text (on Wayland the answer goes to the
// compositor), a plain one all of it.
TEST_F(ShownEdit, AnInputMethodLearnsNothingOfAMaskedText) {
    const Qt::InputMethodQueries asked = Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCurrentSelection |
                                         Qt::ImTextBeforeCursor | Qt::ImTextAfterCursor |
                                         Qt::ImCursorPosition | Qt::ImAnchorPosition | Qt::ImAbsolutePosition;
    edit->setFocus();
    for (const QLineEdit::EchoMode mode :
         {QLineEdit::Password, QLineEdit::PasswordEchoOnEdit, QLineEdit::NoEcho}) {
        SCOPED_TRACE(mode);
        edit->setEchoMode(mode);
        edit->setText("s3cret key");
        edit->setSelection(2, 5);
        QInputMethodQueryEvent query(asked);
        QCoreApplication::sendEvent(edit, &query);
        EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());
        for (const Qt::InputMethodQuery text :
             {Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor})
            EXPECT_EQ(query.value(text).toString(), QString()) << text;
        for (const Qt::InputMethodQuery position :
             {Qt::ImCursorPosition, Qt::ImAnchorPosition, Qt::ImAbsolutePosition})
            EXPECT_EQ(query.value(position).toInt(), 0) << position;
    }
    edit->setEchoMode(QLineEdit::Normal);
    QInputMethodQueryEvent query(asked);
    QCoreApplication::sendEvent(edit, &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
    EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), "s3cret key");
    EXPECT_EQ(query.value(Qt::ImCurrentSelection).toString(), "cret ");
}
