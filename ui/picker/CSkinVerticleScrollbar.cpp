#include "ui/picker/CSkinVerticleScrollbar.h"

#include "ui/picker/CSkinListCtrl.h"
#include "ui/picker/ScrollMath.h"
#include "ui/picker/SkinBitmaps.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kWidth = 12;
constexpr int kThumbLength = 26;
constexpr int kThumbFirst = 36;   // topmost thumb position, just below the up arrow
constexpr int kTravelMargin = 98; // bar height less the travel the scale is computed over
constexpr int kGrabOffset = 13;   // the pointer holds the thumb at its middle
constexpr int kRepeatDelayMs = 250;
constexpr int kRepeatMs = 50;
const QColor kBackground(74, 82, 107);

QRect Edges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}
} // namespace

CSkinVerticleScrollbar::CSkinVerticleScrollbar(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    // The bar stands beside the open drop-down; clicking it must not take the
    // keyboard focus from the list, or the drop-down would close.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer1.setObjectName(QStringLiteral("timer1"));
    m_timer2.setObjectName(QStringLiteral("timer2"));
    connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer(1); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { OnTimer(2); });
}

QRect CSkinVerticleScrollbar::UpArrowRect() const {
    return Edges(0, 11, kWidth, 37);
}

QRect CSkinVerticleScrollbar::DownArrowRect() const {
    const int h = height();
    return Edges(0, h - 37, kWidth, h - 11);
}

QRect CSkinVerticleScrollbar::ThumbRect() const {
    return Edges(0, m_nThumbTop, kWidth, m_nThumbTop + kThumbLength);
}

void CSkinVerticleScrollbar::ClampThumb() {
    const int h = height();
    if (m_nThumbTop + kThumbLength > h - 37)
        m_nThumbTop = h - 62;
    if (m_nThumbTop < kThumbFirst)
        m_nThumbTop = kThumbFirst;
}

void CSkinVerticleScrollbar::SyncThumb() {
    const int pos = m_pList ? m_pList->GetScrollPos(Qt::Vertical) : 0;
    const int limit = m_pList ? m_pList->GetScrollLimit(Qt::Vertical) : 0;
    if (limit != 0) {
        m_dPixelsPerStep = static_cast<double>(height() - kTravelMargin) / limit;
        m_nThumbTop = TruncateToInt(m_dPixelsPerStep * pos) + kThumbFirst;
    } else {
        m_nThumbTop = kThumbFirst; // nothing to scroll: the thumb rests at the top and is not drawn
    }
    ClampThumb();
    update();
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
    if (m_pList && m_pList->GetScrollLimit(Qt::Vertical) != 0)
        painter.drawImage(0, m_nThumbTop, SkinBitmap(244));
}

void CSkinVerticleScrollbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawBar(painter);
}

void CSkinVerticleScrollbar::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    grabMouse();
    if (ThumbRect().contains(p))
        m_bThumbHeld = true;
    if (DownArrowRect().contains(p)) {
        m_bDownHeld = true;
        m_timer2.start(kRepeatDelayMs);
    }
    if (UpArrowRect().contains(p)) {
        m_bUpHeld = true;
        m_timer2.start(kRepeatDelayMs);
    }
    QWidget::mousePressEvent(event);
}

void CSkinVerticleScrollbar::OnTimer(int nIDEvent) {
    if (nIDEvent == 2) {
        if (m_bDownHeld || m_bUpHeld) {
            m_timer2.stop();
            m_timer1.start(kRepeatMs);
        }
    } else if (nIDEvent == 1) {
        if (m_bDownHeld)
            ScrollLine(true);
        if (m_bUpHeld)
            ScrollLine(false);
    }
}

void CSkinVerticleScrollbar::ScrollLine(bool down) {
    if (m_pList)
        m_pList->SendScroll(Qt::Vertical, down ? QAbstractSlider::SliderSingleStepAdd
                                               : QAbstractSlider::SliderSingleStepSub);
    SyncThumb();
}

void CSkinVerticleScrollbar::ScrollPage(bool down) {
    if (m_pList)
        m_pList->SendScroll(Qt::Vertical,
                            down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    SyncThumb();
}

void CSkinVerticleScrollbar::mouseMoveEvent(QMouseEvent* event) {
    if (m_bThumbHeld) {
        m_nThumbTop = event->position().toPoint().y() - kGrabOffset;
        const int pos = m_pList ? m_pList->GetScrollPos(Qt::Vertical) : 0;
        const int limit = m_pList ? m_pList->GetScrollLimit(Qt::Vertical) : 0;
        const int travel = height() - kTravelMargin;
        // With nothing to scroll (or no travel to scale over) the drag moves only the thumb.
        if (limit != 0 && travel > 0) {
            m_dPixelsPerStep = static_cast<double>(travel) / limit;
            // Computed from the unclamped thumb: dragging past an end asks for a
            // position past the range, and the list stops at its ends.
            const int target = TruncateToInt((m_nThumbTop - kThumbFirst) / m_dPixelsPerStep);
            const int row = m_pList->GetItemRect(0).height();
            const long long dy = (static_cast<long long>(target) - pos) * row;
            m_pList->Scroll(0, ClampToInt(dy));
        }
        ClampThumb();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CSkinVerticleScrollbar::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    SyncThumb();
    m_timer1.stop();
    m_timer2.stop();
    releaseMouse();
    bool scrolled = false;
    if (UpArrowRect().contains(p) && m_bUpHeld) {
        ScrollLine(false);
        scrolled = true;
    }
    if (DownArrowRect().contains(p) && m_bDownHeld) {
        ScrollLine(true);
        scrolled = true;
    }
    if (!scrolled && !ThumbRect().contains(p) && !m_bThumbHeld)
        ScrollPage(p.y() > m_nThumbTop);
    m_bUpHeld = m_bDownHeld = m_bThumbHeld = false;
    QWidget::mouseReleaseEvent(event);
}
