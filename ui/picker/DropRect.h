#pragma once

#include <QRect>

// What the drop-down's size and place depend on.
struct DropRectInput {
    QRect comboRect;         // the combo's window rectangle on the screen
    int screenHeight = 0;    // the primary screen's height
    int rowCount = 0;        // rows in the list
    bool reportView = false; // a header stands above the rows
    bool checkBoxes = false; // a check-box row counts as one more row
    int rowHeight = 16;      // the drop-down's row height
    int headerHeight = 24;   // the skinned header's height, in report view
    int frameWidth = 1;      // the list window's frame, on each side
    int barThickness = 12;   // the skinned scroll bars along the right and bottom edges
    int minDropHeight = 150; // the combo's smallest drop-down height
    int columnsWidth = 0;    // the sum of the header items' widths
};

// The drop-down's rectangle on the screen (x, y, width, height): below the combo,
// or above it when it would run past the bottom of the screen; tall enough that the
// header, every row, the frame and the bottom bar all show (at least minDropHeight,
// at most half the screen); wide enough for the columns beside the right bar, or as
// wide as the combo, whichever is wider.
QRect DropRectFor(const DropRectInput& in);
