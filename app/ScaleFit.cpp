#include "app/ScaleFit.h"

#include "log/Log.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Set on the fitted start, to the factor the user asked for: it keeps a second fit
// from ever following and says what was changed.
constexpr const char* kFittedFrom = "TOLVANE_SCALE_FITTED_FROM";
constexpr const char* kScaleFactor = "QT_SCALE_FACTOR";

double ScaleFactorOfProcess() {
    const char* text = std::getenv(kScaleFactor);
    if (text == nullptr || *text == '\0')
        return 1.0;
    char* end = nullptr;
    const double factor = std::strtod(text, &end);
    return end != text && std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

std::string Hundredths(double factor) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", factor);
    return text;
}

} // namespace

std::optional<double> CScaleFit::FittingFactor(QSize window, QSize available, double current,
                                               double devicePixelRatio) {
    if (window.isEmpty() || available.isEmpty() || current <= 0 || devicePixelRatio <= 0)
        return std::nullopt;
    double shrink = std::min(static_cast<double>(available.width()) / window.width(),
                             static_cast<double>(available.height()) / window.height());
    // Below one device pixel a logical pixel the text would be cut, not just smaller.
    shrink = std::max(shrink, 1.0 / devicePixelRatio);
    // Rounded down to hundredths, so that it fits and reads well in the log.
    const double fitted = std::floor(current * shrink * 100.0) / 100.0;
    if (fitted >= current || fitted <= 0)
        return std::nullopt;
    return fitted;
}

void CScaleFit::StartAgainFittedIfNeeded(QSize window, char** argv) {
    if (std::getenv(kFittedFrom) != nullptr)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const double current = ScaleFactorOfProcess();
    const std::optional<double> fitted =
        FittingFactor(window, screen->availableGeometry().size(), current, screen->devicePixelRatio());
    if (!fitted)
        return;
    const char* asked = std::getenv(kScaleFactor);
    const std::string restore = asked ? asked : "";
    setenv(kFittedFrom, Hundredths(current).c_str(), 1);
    setenv(kScaleFactor, Hundredths(*fitted).c_str(), 1);
    execv("/proc/self/exe", argv);
    // Not started again: go on at the user's factor, as before.
    unsetenv(kFittedFrom);
    if (asked)
        setenv(kScaleFactor, restore.c_str(), 1);
    else
        unsetenv(kScaleFactor);
}

void CScaleFit::LogApplied() {
    if (std::getenv(kFittedFrom) == nullptr)
        return;
    // Both read back as numbers: what the environment holds goes into no entry as text.
    const double from = std::strtod(std::getenv(kFittedFrom), nullptr);
    LogInfo("The window did not fit the screen at scale factor %.2f; started at scale factor %.2f instead\n",
            from, ScaleFactorOfProcess());
}
