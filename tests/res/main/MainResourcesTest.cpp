#include "res/main/MainResources.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

bool IsKeyColoured(QColor c) {
    return c.red() <= 17 && c.green() >= 238 && c.blue() <= 17;
}

// The bits per pixel a BMP file's header records.
int BmpBitsPerPixel(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(30);
    if (header.size() < 30 || !header.startsWith("BM"))
        return -1;
    return static_cast<unsigned char>(header[28]) | static_cast<unsigned char>(header[29]) << 8;
}

} // namespace

TEST(MainResources, SkinIsTheFramedWindowColourWithoutKeyPixels) {
    EXPECT_EQ(BmpBitsPerPixel(MainResources::kSkinBitmap), 24);
    const QImage skin(MainResources::kSkinBitmap);
    ASSERT_EQ(skin.size(), QSize(568, 278));
    int keyPixels = 0;
    int otherPixels = 0;
    for (int y = 0; y < skin.height(); ++y)
        for (int x = 0; x < skin.width(); ++x) {
            const QColor c = skin.pixelColor(x, y);
            const bool frame = x == 0 || y == 0 || x == 567 || y == 277;
            keyPixels += IsKeyColoured(c);
            otherPixels += c != (frame ? QColor(255, 255, 255) : QColor(175, 199, 223));
        }
    EXPECT_EQ(keyPixels, 0);
    EXPECT_EQ(otherPixels, 0);
}

TEST(MainResources, ButtonImagesLieOnTheTransparentColour) {
    for (const QString& path :
         {MainResources::kMinimizeBitmap, MainResources::kAboutBitmap, MainResources::kCloseBitmap}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(BmpBitsPerPixel(path), 24);
        const QImage image(path);
        ASSERT_EQ(image.size(), QSize(16, 14));
        EXPECT_EQ(image.pixelColor(15, 13), MainResources::kTransparentColour);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixelColor(x, y) != MainResources::kTransparentColour;
        EXPECT_GT(ink, 10);
    }
}

// The window and its boxes show the icon at 16, 24 and 32 pixels; 48 and 256 serve
// the desktop entry. Every size is the same picture: a dark red Wi-Fi signal with
// an exclamation mark at its right, on a transparent ground.
TEST(MainResources, ProgramIconIsADarkRedSignalWithAnExclamationMark) {
    const QIcon icon = MainResources::ProgramIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {256, 256}}));
    for (const int size : {16, 24, 32, 48, 256}) {
        SCOPED_TRACE(size);
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(image.pixelColor(size - 1, size - 1).alpha(), 0);
        int ink = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 0)
                    continue;
                ++ink;
                EXPECT_TRUE(c.red() >= 100 && c.green() <= 40 && c.blue() <= 40)
                    << "not dark red at " << x << "," << y;
            }
        EXPECT_GT(ink, size * size / 8);
        // The exclamation mark: a solid bar near the right edge, a gap, then its dot.
        const int column = size * 9 / 10;
        const auto solid = [&](double at) { return image.pixelColor(column, int(at * size)).alpha() > 200; };
        EXPECT_TRUE(solid(0.3));
        EXPECT_FALSE(solid(0.69));
        EXPECT_TRUE(solid(0.82));
        // The signal's dot sits at the bottom left of the mark.
        EXPECT_GT(image.pixelColor(size * 34 / 100, size * 88 / 100).alpha(), 200);
    }
}
