#include "ui/picker/CSkinVerticleScrollbar.h"

#include "ui/picker/CSkinListCtrl.h"
#include "ui/picker/ScrollMath.h"
#include "ui/picker/SkinBitmaps.h"

#include <QPainter>

namespace {
constexpr int kWidth = 12;
constexpr int kThumbLength = 26;
const QColor kBackground(74, 82, 107);

constexpr SkinScrollbarAxis kAxis{
    .orientation = Qt::Vertical,
    .thumbFirst = 36,     // just below the up arrow
    .thumbLastInset = 62, // just above the down arrow
    .travelMargin = 98,
    .arrowNeedsPress = true,
};
} // namespace

CSkinVerticleScrollbar::CSkinVerticleScrollbar(QWidget* parent) : CSkinScrollbar(kAxis, parent) {}

QRect CSkinVerticleScrollbar::UpArrowRect() const {
    return Edges(0, 11, kWidth, 37);
}

QRect CSkinVerticleScrollbar::DownArrowRect() const {
    const int h = height();
    return Edges(0, h - 37, kWidth, h - 11);
}

QRect CSkinVerticleScrollbar::ThumbRect() const {
    return Edges(0, ThumbTop(), kWidth, ThumbTop() + kThumbLength);
}

void CSkinVerticleScrollbar::DrawBar(QPainter& painter) const {
    const int h = height();
    painter.fillRect(rect(), kBackground);
    painter.drawImage(0, 0, SkinBitmap(246));
    painter.drawImage(0, 11, SkinBitmap(242));
    if (h > 37)
        painter.drawImage(QRect(0, 37, kWidth, h - 37), SkinBitmap(243));
    painter.drawImage(0, h - 37, SkinBitmap(245));
    painter.drawImage(1, h - 11, SkinBitmap(250));
    if (ScrollLimit() != 0)
        painter.drawImage(0, ThumbTop(), SkinBitmap(244));
}

// The vertical scroll position counts rows, and the list scrolls by pixels.
void CSkinVerticleScrollbar::DragList(long long steps) {
    const int row = m_pList->GetItemRect(0).height();
    m_pList->Scroll(0, ClampToInt(steps * row));
}
