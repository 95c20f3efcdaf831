// Times CreateRegionFromBitmap against Qt's own way to a window shape: a one-bit mask
// made with QImage over the same key-colour rule, turned into a QRegion through a
// QBitmap. Two images: the shipped skin, and a 2048 x 2048 picture made of short runs
// of key-coloured and other pixels, the worst case for both paths.
#include "bench/support/BenchFigures.h"
#include "res/main/MainResources.h"
#include "ui/dialogs/WindowRegion.h"

#include <QBitmap>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Qt's path: a bit per pixel, set where the window keeps the pixel.
QRegion RegionThroughQtMask(const QImage& bitmap) {
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    QImage mask(pixels.size(), QImage::Format_MonoLSB);
    mask.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // color0, color1
    mask.fill(0);
    const int width = pixels.width();
    const int height = pixels.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        uchar* bits = mask.scanLine(y);
        for (int x = 0; x < width; ++x)
            if (!IsKeyColour(row[x]))
                bits[x >> 3] |= static_cast<uchar>(1u << (x & 7));
    }
    return QRegion(QBitmap::fromImage(mask));
}

// Rows of alternating runs, 1 to 24 pixels long; the key-coloured ones spread over the
// whole key range, the others include colours just outside it.
QImage ManyRunsImage(int size) {
    QImage image(size, size, QImage::Format_RGB32);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> low(0, 17);
    std::uniform_int_distribution<int> high(238, 255);
    std::uniform_int_distribution<int> any(0, 255);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        bool key = (y % 2) == 0;
        for (int x = 0; x < size;) {
            const int end = std::min(size, x + length(random));
            for (; x < end; ++x) {
                if (key)
                    row[x] = qRgb(low(random), high(random), low(random));
                else if (x % 5 == 0)
                    row[x] = qRgb(18, 238, 17); // one step outside the key range
                else
                    row[x] = qRgb(any(random), any(random) % 238, any(random));
            }
            key = !key;
        }
    }
    return image;
}

bool Compare(const char* name, const QImage& image, int rounds) {
    std::vector<double> ours, qt;
    QRegion ourRegion, qtRegion;
    for (int round = 0; round < rounds + 1; ++round) {
        QElapsedTimer timer;
        timer.start();
        ourRegion = CreateRegionFromBitmap(image).value_or(QRegion());
        const double oursMs = timer.nsecsElapsed() / 1e6;
        timer.start();
        qtRegion = RegionThroughQtMask(image);
        const double qtMs = timer.nsecsElapsed() / 1e6;
        if (round == 0)
            continue; // warms the caches for both
        ours.push_back(oursMs);
        qt.push_back(qtMs);
    }
    const double oursMedian = Median(ours);
    const double qtMedian = Median(qt);
    std::printf("%s, %dx%d, %d rectangles in the shape, median of %d\n", name, image.width(), image.height(),
                ourRegion.rectCount(), rounds);
    std::printf("  CreateRegionFromBitmap:                 %9.3f ms\n", oursMedian);
    std::printf("  Qt: QImage mask -> QBitmap -> QRegion:  %9.3f ms\n", qtMedian);
    std::printf("  ratio ours/Qt %.2f (target <= 1.0: %s)\n", oursMedian / qtMedian,
                oursMedian <= qtMedian ? "met" : "MISSED");
    if (ourRegion != qtRegion) {
        std::printf("  the two shapes differ\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // QBitmap needs a platform; none has to be on a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    const QImage skin(MainResources::kSkinBitmap);
    if (skin.isNull()) {
        std::printf("the shipped skin could not be read\n");
        return 1;
    }
    bool same = Compare("shipped skin", skin, 41);
    same = Compare("many key-coloured runs", ManyRunsImage(2048), 7) && same;
    return same ? 0 : 1;
}
