#include "ui/dialogs/WindowRegion.h"
#include "res/dialogs/DialogTemplate.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

QImage Filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The region the slow way: one pixel at a time.
QRegion PixelByPixel(const QImage& image) {
    QRegion region;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!IsKeyColour(image.pixel(x, y)))
                region += QRect(x, y, 1, 1);
    return region;
}

} // namespace

TEST(WindowRegion, KeyColourBoundsAreInclusive) {
    struct Case {
        QRgb pixel;
        bool key;
    } cases[] = {
        {qRgb(0, 255, 0), true},      {qRgb(17, 238, 17), true},  {qRgb(18, 238, 17), false},
        {qRgb(17, 237, 17), false},   {qRgb(17, 238, 18), false}, {qRgb(175, 199, 223), false},
        {qRgb(255, 255, 255), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsKeyColour(c.pixel), c.key) << std::hex << c.pixel;
}

TEST(WindowRegion, SkinWithoutKeyColourGivesTheFullRectangle) {
    QImage skin = Filled(568, 278, qRgb(175, 199, 223));
    const auto region = CreateRegionFromBitmap(skin);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(*region, QRegion(0, 0, 568, 278));
}

TEST(WindowRegion, KeyColouredCornersAreCutOut) {
    QImage skin = Filled(20, 10, qRgb(175, 199, 223));
    for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(0, 9), QPoint(19, 9)})
        skin.setPixel(corner, qRgb(17, 238, 17));
    skin.setPixel(5, 5, qRgb(18, 238, 17)); // one step past the bound: kept
    const auto region = CreateRegionFromBitmap(skin);
    ASSERT_TRUE(region.has_value());
    EXPECT_FALSE(region->contains(QPoint(0, 0)));
    EXPECT_FALSE(region->contains(QPoint(19, 9)));
    EXPECT_TRUE(region->contains(QPoint(1, 0)));
    EXPECT_TRUE(region->contains(QPoint(5, 5)));
    EXPECT_EQ(*region, PixelByPixel(skin));
}

TEST(WindowRegion, ManyRunsAcrossBatchesGiveTheSameShape) {
    // Every other pixel key-coloured: 200 x 40 / 2 = 4000 runs, past one batch.
    QImage skin = Filled(200, 40, qRgb(175, 199, 223));
    for (int y = 0; y < skin.height(); ++y)
        for (int x = (y % 2); x < skin.width(); x += 2)
            skin.setPixel(x, y, qRgb(0, 255, 0));
    const auto region = CreateRegionFromBitmap(skin);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(*region, PixelByPixel(skin));
}

TEST(WindowRegion, NullImageGivesNoRegion) {
    EXPECT_FALSE(CreateRegionFromBitmap(QImage()).has_value());
}

TEST(DialogUnits, MainWindowTemplateMapsOntoTheSkin) {
    const DialogBaseUnits units{9, 16};
    EXPECT_EQ(DialogUnitsToPixels(251, units.cx, 4), 565);
    EXPECT_EQ(DialogUnitsToPixels(136, units.cy, 8), 272);
    EXPECT_EQ(DialogRectToPixels(QRect(7, 82, 237, 25), units), QRect(16, 164, 533, 50));
}
