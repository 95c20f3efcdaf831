#include "WindowRegion.h"

#include <QList>
#include <QRect>

namespace {

// Rectangles are turned into a region in batches, which keeps each union small
// for skins with many key-coloured runs.
constexpr qsizetype kRectanglesPerBatch = 3000;

void AddBatch(std::optional<QRegion>& result, QList<QRect>& batch) {
    QRegion part;
    part.setRects(batch.constData(), static_cast<int>(batch.size()));
    // In place: the region grows by appending this batch instead of being copied whole.
    if (result)
        *result += part;
    else
        result = part;
    batch.clear();
}

} // namespace

std::optional<QRegion> CreateRegionFromBitmap(const QImage& bitmap) {
    if (bitmap.isNull())
        return std::nullopt;
    const QImage pixels = bitmap.convertToFormat(QImage::Format_RGB32);
    const int width = pixels.width();
    const int height = pixels.height();

    std::optional<QRegion> keyColoured;
    QList<QRect> batch;
    batch.reserve(100);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int runStart = x;
            while (x < width && IsKeyColour(row[x]))
                ++x;
            // The pixel that ends a run is passed over by the loop's own step.
            if (x > runStart)
                batch.append(QRect(QPoint(runStart, y), QPoint(x - 1, y)));
            if (batch.size() == kRectanglesPerBatch)
                AddBatch(keyColoured, batch);
        }
    }
    AddBatch(keyColoured, batch);
    return keyColoured->xored(QRegion(0, 0, width, height));
}
