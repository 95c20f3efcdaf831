#pragma once

#include <QSize>

#include <optional>

// The window has a fixed size in logical pixels. With a large scale factor on a small
// screen (QT_SCALE_FACTOR=2 on 1024 x 768) it is wider than the screen, and its About
// and close buttons end up where nobody can reach them. Qt fixes the scale factor when
// the application object is made, so the program starts itself once more with the
// largest factor at which the window fits, never below one device pixel a pixel.
class CScaleFit {
public:
    // The QT_SCALE_FACTOR at which a window of `window` logical pixels fits into
    // `available` (logical pixels at today's factor `current` and device pixel ratio
    // `devicePixelRatio`); none when it fits already or no smaller factor would help.
    static std::optional<double> FittingFactor(QSize window, QSize available, double current,
                                               double devicePixelRatio);

    // With an application object made: when the window does not fit the primary
    // screen, starts the program again (the same argv) with the fitting factor, once.
    // Returns when it did not.
    static void StartAgainFittedIfNeeded(QSize window, char** argv);
    // One Info entry when this start is the fitted one.
    static void LogApplied();
};
