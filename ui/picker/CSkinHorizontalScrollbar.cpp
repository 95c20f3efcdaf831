#include "ui/picker/CSkinHorizontalScrollbar.h"

#include "ui/picker/CSkinListCtrl.h"
#include "ui/picker/ScrollMath.h"
#include "ui/picker/SkinBitmaps.h"

#include <QPainter>

namespace {
constexpr int kHeight = 12;
constexpr int kHitHeight = 20; // arrows and thumb answer a little below the bar, too
constexpr int kArrowLength = 26;
constexpr int kThumbLength = 26;
const QColor kBackground(76, 85, 118);

constexpr SkinScrollbarAxis kAxis{
    .orientation = Qt::Horizontal,
    .thumbFirst = 25,     // just right of the left arrow
    .thumbLastInset = 51, // just left of the right arrow
    .travelMargin = 75,
    .arrowNeedsPress = false, // an arrow scrolls at the release whether or not the press began on it
};
} // namespace

CSkinHorizontalScrollbar::CSkinHorizontalScrollbar(QWidget* parent) : CSkinScrollbar(kAxis, parent) {}

QRect CSkinHorizontalScrollbar::LeftArrowRect() const {
    return Edges(0, 0, kArrowLength, kHitHeight);
}

QRect CSkinHorizontalScrollbar::RightArrowRect() const {
    const int w = width();
    return Edges(w - kArrowLength, 0, w, kHitHeight);
}

QRect CSkinHorizontalScrollbar::ThumbRect() const {
    return Edges(ThumbLeft(), 0, ThumbLeft() + kThumbLength, kHitHeight);
}

void CSkinHorizontalScrollbar::DrawBar(QPainter& painter) const {
    const int w = width();
    painter.fillRect(rect(), kBackground);
    painter.drawImage(0, 0, SkinBitmap(240));
    if (w > kArrowLength)
        painter.drawImage(QRect(kArrowLength, 0, w - kArrowLength, kHeight), SkinBitmap(239));
    painter.drawImage(w - kArrowLength, 0, SkinBitmap(238));
    if (ScrollLimit() != 0)
        painter.drawImage(ThumbLeft(), 0, SkinBitmap(237));
}

// The horizontal scroll position counts pixels.
void CSkinHorizontalScrollbar::DragList(long long steps) {
    m_pList->Scroll(ClampToInt(steps), 0);
}
