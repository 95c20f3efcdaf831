#pragma once

#include <QImage>
#include <QRegion>
#include <optional>

// A pixel is key-coloured, and so cut out of the window, when red <= 17,
// green >= 238 and blue <= 17 (bounds included).
// Inline, so the per-pixel loops need no call: in a shared-object build the compiler
// may not inline an exported function.
inline bool IsKeyColour(QRgb pixel) {
    return qRed(pixel) <= 17 && qGreen(pixel) >= 238 && qBlue(pixel) <= 17;
}

// The window shape for a skin bitmap: every pixel that is not key-coloured, in the
// bitmap's own coordinates. No region for an image that cannot be read.
std::optional<QRegion> CreateRegionFromBitmap(const QImage& bitmap);
