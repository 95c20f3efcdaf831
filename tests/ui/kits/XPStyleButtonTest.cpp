#include "ui/kits/xpstyle/ThemeHelperST.h"
#include "ui/kits/xpstyle/XPStyleButtonST.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct OffsetCase {
    QColor color;
    int offset;
    QColor expected;
};

class OffsetRgb : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(OffsetRgb, ShiftsAllChannelsByTheSameReducedOffset) {
    EXPECT_EQ(CXPStyleButtonST::OffsetRgb(GetParam().color, GetParam().offset), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OffsetRgb,
                         ::testing::Values(OffsetCase{QColor(0, 0, 0), 30, QColor(30, 30, 30)},
                                           OffsetCase{QColor(239, 239, 239), 30, QColor(255, 255, 255)},
                                           OffsetCase{QColor(200, 100, 240), 30, QColor(215, 115, 255)},
                                           OffsetCase{QColor(225, 10, 10), 30, QColor(255, 40, 40)},
                                           OffsetCase{QColor(255, 0, 0), 30, QColor(255, 0, 0)},
                                           OffsetCase{QColor(5, 100, 100), -30, QColor(0, 95, 95)}));

// A 32 x 32 icon in one colour, so any pixel of it tells which copy was drawn.
QPixmap SolidIcon(const QColor& color) {
    QPixmap icon(32, 32);
    icon.fill(color);
    return icon;
}

class XPStyleButton : public ::testing::Test {
protected:
    void SetUp() override {
        m_button.resize(120, 41);
        m_button.SetIcon(SolidIcon(QColor(0, 128, 0)));
        m_button.SetColor(CXPStyleButtonST::BTNST_COLOR_BK_OUT, QColor(10, 20, 30));
        m_button.SetColor(CXPStyleButtonST::BTNST_COLOR_BK_IN, QColor(200, 100, 240));
        m_button.OffsetColor(CXPStyleButtonST::BTNST_COLOR_BK_IN, 30);
    }

    void PointerEnters() {
        QEnterEvent enter(QPointF(60, 20), QPointF(60, 20), QPointF(60, 20));
        QApplication::sendEvent(&m_button, &enter);
    }

    void PointerLeaves() {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&m_button, &leave);
    }

    QColor PixelAt(int x, int y) { return m_button.grab().toImage().pixelColor(x, y); }

    static constexpr QPoint kIconCentre{60, 20}; // icon centred on the 120 x 41 face
    static constexpr QPoint kFaceSpot{6, 6};     // inside the border, clear of the icon
    CXPStyleButtonST m_button;
};

TEST_F(XPStyleButton, UnthemedShowsGreyIconOnOutBackground) {
    m_button.SetThemeHelper(nullptr);
    EXPECT_EQ(PixelAt(kIconCentre.x(), kIconCentre.y()), QColor(64, 64, 64)); // qGray of (0,128,0)
    EXPECT_EQ(PixelAt(kFaceSpot.x(), kFaceSpot.y()), QColor(10, 20, 30));
}

TEST_F(XPStyleButton, UnthemedHoverShowsColourIconOnLightenedBackground) {
    m_button.SetThemeHelper(nullptr);
    PointerEnters();
    EXPECT_TRUE(m_button.IsMouseOver());
    EXPECT_EQ(PixelAt(kIconCentre.x(), kIconCentre.y()), QColor(0, 128, 0));
    EXPECT_EQ(PixelAt(kFaceSpot.x(), kFaceSpot.y()), QColor(215, 115, 255));
    PointerLeaves();
    EXPECT_EQ(PixelAt(kFaceSpot.x(), kFaceSpot.y()), QColor(10, 20, 30));
}

TEST_F(XPStyleButton, ThemedFaceStillSwapsTheIcons) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const CThemeHelperST helper(fusion.get());
    ASSERT_TRUE(helper.IsAppThemed());
    m_button.SetThemeHelper(&helper);
    EXPECT_EQ(PixelAt(kIconCentre.x(), kIconCentre.y()), QColor(64, 64, 64));
    // The style paints the face, not the button's own colours.
    EXPECT_NE(PixelAt(kFaceSpot.x(), kFaceSpot.y()), QColor(10, 20, 30));
    PointerEnters();
    EXPECT_EQ(PixelAt(kIconCentre.x(), kIconCentre.y()), QColor(0, 128, 0));
    m_button.SetThemeHelper(nullptr);
}

TEST(ThemeHelperST, ThemedOnlyWithAStyleOtherThanPlainWindows) {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(CThemeHelperST(fusion.get()).IsAppThemed());
    EXPECT_FALSE(CThemeHelperST(windows.get()).IsAppThemed());
    EXPECT_FALSE(CThemeHelperST(nullptr).IsAppThemed());

    // A helper whose style went away falls back to unthemed drawing.
    CThemeHelperST helper(fusion.get());
    fusion.reset();
    EXPECT_FALSE(helper.IsAppThemed());
}

TEST(XPStyleButtonIcon, NullIconLeavesTheButtonWithoutIcon) {
    CXPStyleButtonST button;
    button.resize(120, 41);
    button.SetColor(CXPStyleButtonST::BTNST_COLOR_BK_OUT, QColor(10, 20, 30));
    button.SetIcon(QPixmap());
    EXPECT_EQ(button.grab().toImage().pixelColor(60, 20), QColor(10, 20, 30));
}

} // namespace
