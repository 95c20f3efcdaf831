#include "ui/picker/CSkinHorizontalScrollbar.h"

#include "ui/picker/CSkinListCtrl.h"
#include "ui/picker/ScrollMath.h"
#include "ui/picker/SkinBitmaps.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kHeight = 12;
constexpr int kHitHeight = 20; // arrows and thumb answer a little below the bar, too
constexpr int kArrowLength = 26;
constexpr int kThumbLength = 26;
constexpr int kThumbFirst = 25;   // leftmost thumb position, just right of the left arrow
constexpr int kTravelMargin = 75; // bar width less the travel the scale is computed over
constexpr int kGrabOffset = 13;
constexpr int kRepeatDelayMs = 250;
constexpr int kRepeatMs = 50;
const QColor kBackground(76, 85, 118);

QRect Edges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}
} // namespace

CSkinHorizontalScrollbar::CSkinHorizontalScrollbar(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    // Clicking the bar must not take the keyboard focus from the open drop-down.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer1.setObjectName(QStringLiteral("timer1"));
    m_timer2.setObjectName(QStringLiteral("timer2"));
    connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer(1); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { OnTimer(2); });
}

QRect CSkinHorizontalScrollbar::LeftArrowRect() const {
    return Edges(0, 0, kArrowLength, kHitHeight);
}

QRect CSkinHorizontalScrollbar::RightArrowRect() const {
    const int w = width();
    return Edges(w - kArrowLength, 0, w, kHitHeight);
}

QRect CSkinHorizontalScrollbar::ThumbRect() const {
    return Edges(m_nThumbLeft, 0, m_nThumbLeft + kThumbLength, kHitHeight);
}

void CSkinHorizontalScrollbar::ClampThumb() {
    const int w = width();
    if (m_nThumbLeft + kThumbLength > w - kArrowLength)
        m_nThumbLeft = w - 51;
    if (m_nThumbLeft < kThumbFirst)
        m_nThumbLeft = kThumbFirst;
}

void CSkinHorizontalScrollbar::SyncThumb() {
    const int pos = m_pList ? m_pList->GetScrollPos(Qt::Horizontal) : 0;
    const int limit = m_pList ? m_pList->GetScrollLimit(Qt::Horizontal) : 0;
    if (limit != 0) {
        m_dPixelsPerStep = static_cast<double>(width() - kTravelMargin) / limit;
        m_nThumbLeft = TruncateToInt(m_dPixelsPerStep * pos) + kThumbFirst;
    } else {
        m_nThumbLeft = kThumbFirst; // nothing to scroll: the thumb rests at the left and is not drawn
    }
    ClampThumb();
    update();
}

void CSkinHorizontalScrollbar::DrawBar(QPainter& painter) const {
    const int w = width();
    painter.fillRect(rect(), kBackground);
    painter.drawImage(0, 0, SkinBitmap(240));
    if (w > kArrowLength)
        painter.drawImage(QRect(kArrowLength, 0, w - kArrowLength, kHeight), SkinBitmap(239));
    painter.drawImage(w - kArrowLength, 0, SkinBitmap(238));
    if (m_pList && m_pList->GetScrollLimit(Qt::Horizontal) != 0)
        painter.drawImage(m_nThumbLeft, 0, SkinBitmap(237));
}

void CSkinHorizontalScrollbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawBar(painter);
}

void CSkinHorizontalScrollbar::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    grabMouse();
    if (ThumbRect().contains(p))
        m_bThumbHeld = true;
    if (RightArrowRect().contains(p)) {
        m_bRightHeld = true;
        m_timer2.start(kRepeatDelayMs);
    }
    if (LeftArrowRect().contains(p)) {
        m_bLeftHeld = true;
        m_timer2.start(kRepeatDelayMs);
    }
    QWidget::mousePressEvent(event);
}

void CSkinHorizontalScrollbar::OnTimer(int nIDEvent) {
    if (nIDEvent == 2) {
        if (m_bRightHeld || m_bLeftHeld) {
            m_timer2.stop();
            m_timer1.start(kRepeatMs);
        }
    } else if (nIDEvent == 1) {
        if (m_bRightHeld)
            ScrollLine(true);
        if (m_bLeftHeld)
            ScrollLine(false);
    }
}

void CSkinHorizontalScrollbar::ScrollLine(bool right) {
    if (m_pList)
        m_pList->SendScroll(Qt::Horizontal, right ? QAbstractSlider::SliderSingleStepAdd
                                                  : QAbstractSlider::SliderSingleStepSub);
    SyncThumb();
}

void CSkinHorizontalScrollbar::ScrollPage(bool right) {
    if (m_pList)
        m_pList->SendScroll(Qt::Horizontal,
                            right ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    SyncThumb();
}

void CSkinHorizontalScrollbar::mouseMoveEvent(QMouseEvent* event) {
    if (m_bThumbHeld)
        m_bDragging = true;
    if (m_bDragging) {
        m_nThumbLeft = event->position().toPoint().x() - kGrabOffset;
        const int pos = m_pList ? m_pList->GetScrollPos(Qt::Horizontal) : 0;
        const int limit = m_pList ? m_pList->GetScrollLimit(Qt::Horizontal) : 0;
        const int travel = width() - kTravelMargin;
        if (limit != 0 && travel > 0) {
            m_dPixelsPerStep = static_cast<double>(travel) / limit;
            // From the unclamped thumb: past an end the list simply stops at its end.
            const int target = TruncateToInt((m_nThumbLeft - kThumbFirst) / m_dPixelsPerStep);
            const long long dx = static_cast<long long>(target) - pos;
            m_pList->Scroll(ClampToInt(dx), 0);
        }
        ClampThumb();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CSkinHorizontalScrollbar::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    SyncThumb();
    m_timer1.stop();
    m_timer2.stop();
    releaseMouse();
    // An arrow scrolls at the release whether or not the press began on it.
    bool scrolled = false;
    if (LeftArrowRect().contains(p)) {
        ScrollLine(false);
        scrolled = true;
    }
    if (RightArrowRect().contains(p)) {
        ScrollLine(true);
        scrolled = true;
    }
    if (!scrolled && !ThumbRect().contains(p) && !m_bThumbHeld)
        ScrollPage(p.x() > m_nThumbLeft);
    m_bRightHeld = m_bLeftHeld = m_bDragging = m_bThumbHeld = false;
    QWidget::mouseReleaseEvent(event);
}
