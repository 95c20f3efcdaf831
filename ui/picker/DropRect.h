#pragma once

#include <QRect>

// What the drop-down's size and place depend on.
struct DropRectInput {
    QRect comboRect;         // the combo's window rectangle on the screen
    int screenHeight = 0;    // the primary screen's height
    int rowCount = 0;        // rows in the list
    bool reportView = false; // the header counts as a row
    bool checkBoxes = false; // so does a check-box row
    int rowHeight = 16;      // the drop-down's row height
    int minDropHeight = 150; // the combo's smallest drop-down height
    int columnsWidth = 0;    // the sum of the header items' widths
};

// The drop-down's rectangle on the screen (x, y, width, height): below the combo,
// or above it when it would run past the bottom of the screen; as tall as its rows
// (at least minDropHeight, at most half the screen); as wide as its columns or the
// combo, whichever is wider.
QRect DropRectFor(const DropRectInput& in);
