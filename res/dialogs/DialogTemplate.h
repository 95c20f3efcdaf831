#pragma once

#include <QRect>

// A dialog template as data: the window and its controls in dialog units, the
// controls in tab order. Dialog units scale with the template font: a horizontal
// unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height.
struct DialogControlTemplate {
    int id;
    const char* className; // "button" or "static"
    const char* text;      // UTF-8
    QRect rect;            // dialog units
    bool defaultButton;
    bool tabStop;
};

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
    int cx;
    int cy;
};

// Dialog units to pixels, rounding halves up as the dialog manager does.
constexpr int DialogUnitsToPixels(int units, int baseUnit, int unitsPerBase) {
    return (units * baseUnit + unitsPerBase / 2) / unitsPerBase;
}

constexpr QRect DialogRectToPixels(const QRect& units, DialogBaseUnits base) {
    return QRect(DialogUnitsToPixels(units.x(), base.cx, 4), DialogUnitsToPixels(units.y(), base.cy, 8),
                 DialogUnitsToPixels(units.width(), base.cx, 4),
                 DialogUnitsToPixels(units.height(), base.cy, 8));
}
