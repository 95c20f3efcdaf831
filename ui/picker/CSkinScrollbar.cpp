#include "ui/picker/CSkinScrollbar.h"

#include "ui/picker/CSkinListCtrl.h"
#include "ui/picker/ScrollMath.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kGrabOffset = 13; // the pointer holds the thumb at its middle
constexpr int kRepeatDelayMs = 250;
constexpr int kRepeatMs = 50;
} // namespace

CSkinScrollbar::CSkinScrollbar(const SkinScrollbarAxis& axis, QWidget* parent)
    : QWidget(parent), m_axis(axis), m_nThumb(axis.thumbFirst) {
    // The bar stands inside the open drop-down; clicking it must not take the
    // keyboard focus from the list, or the drop-down would close.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer1.setObjectName(QStringLiteral("timer1"));
    m_timer2.setObjectName(QStringLiteral("timer2"));
    connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer(1); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { OnTimer(2); });
}

int CSkinScrollbar::Length() const {
    return m_axis.orientation == Qt::Horizontal ? width() : height();
}

int CSkinScrollbar::Along(QPoint p) const {
    return m_axis.orientation == Qt::Horizontal ? p.x() : p.y();
}

int CSkinScrollbar::ScrollPos() const {
    return m_pList ? m_pList->GetScrollPos(m_axis.orientation) : 0;
}

int CSkinScrollbar::ScrollLimit() const {
    return m_pList ? m_pList->GetScrollLimit(m_axis.orientation) : 0;
}

void CSkinScrollbar::ClampThumb() {
    // The thumb may reach one pixel into the far arrow; on a bar too short for
    // both, the near end wins.
    const int last = Length() - m_axis.thumbLastInset;
    if (m_nThumb > last)
        m_nThumb = last;
    if (m_nThumb < m_axis.thumbFirst)
        m_nThumb = m_axis.thumbFirst;
}

void CSkinScrollbar::SyncThumb() {
    const int pos = ScrollPos();
    const int limit = ScrollLimit();
    if (limit != 0) {
        m_dPixelsPerStep = static_cast<double>(Length() - m_axis.travelMargin) / limit;
        m_nThumb = TruncateToInt(m_dPixelsPerStep * pos) + m_axis.thumbFirst;
    } else {
        m_nThumb = m_axis.thumbFirst; // nothing to scroll: the thumb rests at the start and is not drawn
    }
    ClampThumb();
    update();
}

void CSkinScrollbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawBar(painter);
}

void CSkinScrollbar::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    grabMouse();
    if (ThumbRect().contains(p))
        m_bThumbHeld = true;
    if (FarArrowRect().contains(p)) {
        m_bFarHeld = true;
        m_timer2.start(kRepeatDelayMs);
    }
    if (NearArrowRect().contains(p)) {
        m_bNearHeld = true;
        m_timer2.start(kRepeatDelayMs);
    }
    QWidget::mousePressEvent(event);
}

void CSkinScrollbar::OnTimer(int nIDEvent) {
    if (nIDEvent == 2) {
        if (m_bFarHeld || m_bNearHeld) {
            m_timer2.stop();
            m_timer1.start(kRepeatMs);
        }
    } else if (nIDEvent == 1) {
        if (m_bFarHeld)
            ScrollLine(true);
        if (m_bNearHeld)
            ScrollLine(false);
    }
}

void CSkinScrollbar::ScrollLine(bool forward) {
    if (m_pList)
        m_pList->SendScroll(m_axis.orientation, forward ? QAbstractSlider::SliderSingleStepAdd
                                                        : QAbstractSlider::SliderSingleStepSub);
    SyncThumb();
}

void CSkinScrollbar::ScrollPage(bool forward) {
    if (m_pList)
        m_pList->SendScroll(m_axis.orientation, forward ? QAbstractSlider::SliderPageStepAdd
                                                        : QAbstractSlider::SliderPageStepSub);
    SyncThumb();
}

void CSkinScrollbar::mouseMoveEvent(QMouseEvent* event) {
    if (m_bThumbHeld) {
        m_nThumb = Along(event->position().toPoint()) - kGrabOffset;
        const int pos = ScrollPos();
        const int limit = ScrollLimit();
        const int travel = Length() - m_axis.travelMargin;
        // With nothing to scroll (or no travel to scale over) the drag moves only the thumb.
        if (limit != 0 && travel > 0) {
            m_dPixelsPerStep = static_cast<double>(travel) / limit;
            // Computed from the unclamped thumb: dragging past an end asks for a
            // position past the range, and the list stops at its ends.
            const int target = TruncateToInt((m_nThumb - m_axis.thumbFirst) / m_dPixelsPerStep);
            DragList(static_cast<long long>(target) - pos);
        }
        ClampThumb();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CSkinScrollbar::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    SyncThumb();
    m_timer1.stop();
    m_timer2.stop();
    releaseMouse();
    bool scrolled = false;
    if (NearArrowRect().contains(p) && (m_bNearHeld || !m_axis.arrowNeedsPress)) {
        ScrollLine(false);
        scrolled = true;
    }
    if (FarArrowRect().contains(p) && (m_bFarHeld || !m_axis.arrowNeedsPress)) {
        ScrollLine(true);
        scrolled = true;
    }
    if (!scrolled && !ThumbRect().contains(p) && !m_bThumbHeld)
        ScrollPage(Along(p) > m_nThumb);
    m_bNearHeld = m_bFarHeld = m_bThumbHeld = false;
    QWidget::mouseReleaseEvent(event);
}
