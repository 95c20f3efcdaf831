#include "app/ScaleFit.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr QSize kWindow(567, 274);

// The factor a start at `current` on a screen of `device` pixels is moved to. The
// available area is in logical pixels: the device's divided by the ratio.
TEST(ScaleFit, TheLargestFactorAtWhichTheWindowFitsNeverBelowOneDevicePixel) {
    const struct {
        const char* what;
        QSize device;
        double current;
        double ratio; // the screen's device pixel ratio at `current`
        std::optional<double> fitted;
    } cases[] = {
        {"fits at 1", {1024, 768}, 1.0, 1.0, std::nullopt},
        {"fits at 1.5", {1024, 768}, 1.5, 1.5, std::nullopt},
        {"2 on 1024 x 768: too wide", {1024, 768}, 2.0, 2.0, 1.80},
        {"3 on 1280 x 1024: too wide", {1280, 1024}, 3.0, 3.0, 2.25},
        {"2 on 1280 x 500: too high", {1280, 500}, 2.0, 2.0, 1.82},
        {"too small even at 1: nothing smaller", {500, 400}, 1.0, 1.0, std::nullopt},
        {"the platform doubles, the user asked nothing", {1024, 768}, 1.0, 2.0, 0.90},
        {"4 on 600 x 300", {600, 300}, 4.0, 4.0, 1.05},
        {"no smaller than a device pixel a pixel", {400, 300}, 2.0, 2.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QSize available(static_cast<int>(c.device.width() / c.ratio),
                              static_cast<int>(c.device.height() / c.ratio));
        const std::optional<double> fitted = CScaleFit::FittingFactor(kWindow, available, c.current, c.ratio);
        ASSERT_EQ(fitted.has_value(), c.fitted.has_value());
        if (!fitted)
            continue;
        EXPECT_NEAR(*fitted, *c.fitted, 0.005);
        // And the window then fits the device's pixels, where one device pixel a pixel
        // lets it.
        const double deviceRatio = c.ratio * *fitted / c.current;
        if (deviceRatio <= 1.0 && kWindow.width() > c.device.width())
            continue;
        EXPECT_LE(kWindow.width() * deviceRatio, c.device.width() + 0.5);
        EXPECT_LE(kWindow.height() * deviceRatio, c.device.height() + 0.5);
    }
}

} // namespace
