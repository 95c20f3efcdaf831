#include "ui/kits/CButtonST.h"

#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kKey(255, 0, 255);
const QColor kFace(175, 199, 223);
const QColor kInk(200, 0, 0);

// An 8 x 6 image: ink everywhere but its top-left pixel, which has the transparent colour.
QImage Glyph() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(kInk);
    image.setPixelColor(0, 0, kKey);
    return image;
}

struct ShownButton : testing::Test {
    QWidget window;
    CButtonST* button = new CButtonST(&window);
    void SetUp() override {
        window.resize(100, 60);
        button->setGeometry(20, 20, 22, 18);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, kFace);
        button->setPalette(palette);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage Grab() { return button->grab().toImage(); }
};

} // namespace

TEST(CButtonSTGeometry, BitmapCentredAndShiftedWhilePressed) {
    struct Case {
        QSize face, bitmap;
        bool pressed;
        QPoint origin;
    };
    const Case cases[] = {
        {{22, 18}, {8, 6}, false, {7, 6}},     {{22, 18}, {8, 6}, true, {8, 7}},
        {{22, 18}, {9, 7}, false, {6, 5}},     {{22, 18}, {22, 18}, false, {0, 0}},
        {{22, 18}, {24, 20}, false, {-1, -1}}, {{23, 19}, {8, 6}, true, {8, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CButtonST::BitmapOrigin(c.face, c.bitmap, c.pressed), c.origin)
            << c.face.width() << "x" << c.face.height() << " bitmap " << c.bitmap.width() << "x"
            << c.bitmap.height() << (c.pressed ? " pressed" : "");
}

TEST_F(ShownButton, FlatFaceShowsTheBitmapThroughItsTransparentColour) {
    button->SetBitmaps(Glyph(), kKey);
    button->DrawBorder(false);
    const QImage face = Grab();
    EXPECT_EQ(face.pixelColor(0, 0), kFace); // no border
    EXPECT_EQ(face.pixelColor(21, 17), kFace);
    EXPECT_EQ(face.pixelColor(7, 6), kFace); // the transparent pixel
    EXPECT_EQ(face.pixelColor(8, 6), kInk);
    EXPECT_EQ(face.pixelColor(14, 11), kInk);
    EXPECT_EQ(face.pixelColor(15, 12), kFace);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(11, 9));
    const QImage pressed = Grab();
    EXPECT_EQ(pressed.pixelColor(8, 7), kFace);
    EXPECT_EQ(pressed.pixelColor(9, 7), kInk);
    EXPECT_EQ(pressed.pixelColor(15, 12), kInk);
    EXPECT_EQ(pressed.pixelColor(7, 6), kFace);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(11, 9));
}

TEST_F(ShownButton, WithoutABitmapTheFaceStaysEmpty) {
    button->SetBitmaps(QImage(), kKey);
    button->DrawBorder(false);
    EXPECT_TRUE(button->Bitmap().isNull());
    const QImage face = Grab();
    for (QPoint p : {QPoint(0, 0), QPoint(11, 9), QPoint(21, 17)})
        EXPECT_EQ(face.pixelColor(p), kFace);
}

TEST_F(ShownButton, BorderShowsUntilTurnedOff) {
    ASSERT_TRUE(button->HasBorder());
    EXPECT_NE(Grab().pixelColor(0, 0), kFace);
    button->DrawBorder(false);
    EXPECT_EQ(Grab().pixelColor(0, 0), kFace);
}

TEST_F(ShownButton, KeyboardFocusShowsAFocusRectangle) {
    button->DrawBorder(false);
    auto* before = new QPushButton(&window);
    before->setGeometry(50, 20, 20, 20);
    before->show();
    QWidget::setTabOrder(before, button);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    auto marked = [&] {
        const QImage face = Grab();
        int marks = 0;
        for (int x = 2; x < 20; ++x)
            marks += face.pixelColor(x, 2) != kFace;
        return marks;
    };
    EXPECT_EQ(marked(), 0);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_GT(marked(), 0);
}

TEST_F(ShownButton, DoubleClickCountsAsASecondClick) {
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(11, 9));
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(11, 9));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(11, 9));
    EXPECT_EQ(clicked.count(), 2);
}
