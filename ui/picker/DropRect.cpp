#include "ui/picker/DropRect.h"

#include "ui/controls/SystemMetrics.h"

using namespace SystemMetrics;

QRect DropRectFor(const DropRectInput& in) {
    const int comboLeft = in.comboRect.x();
    const int comboTop = in.comboRect.y();
    const int comboBottom = in.comboRect.y() + in.comboRect.height(); // exclusive
    const int comboWidth = in.comboRect.width();
    // What surrounds the rows inside the list's own rectangle: its frame on both
    // sides and the skinned bar along one edge.
    const int chrome = 2 * in.frameWidth + in.barThickness;

    int height = in.minDropHeight;
    if (in.rowCount > 1) {
        // Sized for the header as it is drawn, not as one more row: counting it as a
        // row left the last row cut off by the difference.
        const int rows = in.rowCount + (in.checkBoxes ? 1 : 0);
        int rowsHeight =
            (in.reportView ? in.headerHeight : 0) + rows * (SM_CXEDGE / 2 + in.rowHeight) + chrome;
        if (rowsHeight > in.screenHeight / 2)
            rowsHeight = in.screenHeight / 2;
        if (rowsHeight > height)
            height = rowsHeight;
    }

    // Opening above, the list ends above the combo's top edge and so never covers it.
    int top = comboBottom;
    if (SM_CYCAPTION + comboBottom + height > in.screenHeight) {
        top = comboTop - (SM_CXEDGE + height);
        height += 1;
    }

    const int columns = in.columnsWidth > 0 ? in.columnsWidth + chrome : 0;
    const int width = columns > comboWidth ? columns : comboWidth;
    return QRect(comboLeft, top, width, height);
}
