#include "ui/picker/DropRect.h"

#include "ui/controls/SystemMetrics.h"

using namespace SystemMetrics;

QRect DropRectFor(const DropRectInput& in) {
    const int comboLeft = in.comboRect.x();
    const int comboTop = in.comboRect.y();
    const int comboBottom = in.comboRect.y() + in.comboRect.height(); // exclusive
    const int comboWidth = in.comboRect.width();

    int height = in.minDropHeight;
    if (in.rowCount > 1) {
        const int rows = in.rowCount + (in.reportView ? 1 : 0) + (in.checkBoxes ? 1 : 0);
        int rowsHeight = rows * (SM_CXEDGE / 2 + in.rowHeight);
        if (rowsHeight > in.screenHeight / 2)
            rowsHeight = in.screenHeight / 2;
        if (rowsHeight > height)
            height = rowsHeight;
    }

    int top = comboBottom;
    if (SM_CYCAPTION + comboBottom + height > in.screenHeight) {
        top = comboTop - (SM_CXEDGE + height);
        height += 1;
    }

    const int width = in.columnsWidth > comboWidth ? in.columnsWidth : comboWidth;
    return QRect(comboLeft, top, width, height);
}
