#pragma once

#include <QRect>

// Dialog templates are laid out in dialog units: a quarter of the template font's
// average character width across, an eighth of its height down.
class DialogUnits {
public:
    constexpr DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    // Rounds half away from zero, as the platform's MulDiv does.
    constexpr int ToPixelsX(int units) const { return MulDiv(units, m_baseX, 4); }
    constexpr int ToPixelsY(int units) const { return MulDiv(units, m_baseY, 8); }
    QRect ToPixels(int x, int y, int width, int height) const {
        return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height));
    }

private:
    static constexpr int MulDiv(int value, int numerator, int denominator) {
        const long long product = static_cast<long long>(value) * numerator;
        return static_cast<int>((product >= 0 ? product + denominator / 2 : product - denominator / 2) /
                                denominator);
    }

    int m_baseX;
    int m_baseY;
};
