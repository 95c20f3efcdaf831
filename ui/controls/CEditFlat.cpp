#include "ui/controls/CEditFlat.h"

#include "ui/controls/SystemMetrics.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A one-pixel rectangle outline: top and left sides in the first colour, right
// and bottom sides in the second, the two corners they share going to the second.
void Draw3dRect(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int x = r.left();
    const int y = r.top();
    const int cx = r.width();
    const int cy = r.height();
    painter.fillRect(QRect(x, y, cx - 1, 1), topLeft);
    painter.fillRect(QRect(x, y, 1, cy - 1), topLeft);
    painter.fillRect(QRect(x + cx - 1, y, 1, cy), bottomRight);
    painter.fillRect(QRect(x, y + cy - 1, cx, 1), bottomRight);
}

} // namespace

CEditFlat::CEditFlat(QWidget* parent) : CEditFlat(ScrollBars{}, parent) {}

CEditFlat::CEditFlat(ScrollBars scrollBars, QWidget* parent) : QLineEdit(parent) {
    ReadSystemColours();
    PreSubclassWindow(scrollBars);
}

void CEditFlat::PreSubclassWindow(ScrollBars scrollBars) {
    if (scrollBars.vertical) {
        m_cxRightScroll = SystemMetrics::SM_CXVSCROLL;
        if (layoutDirection() == Qt::RightToLeft) {
            m_cxLeftScroll = m_cxRightScroll;
            m_cxRightScroll = 0;
        }
    }
    if (scrollBars.horizontal)
        m_cyHScroll = SystemMetrics::SM_CYHSCROLL;
    m_cyEdge = SystemMetrics::SM_CYEDGE;
    m_cxEdge = SystemMetrics::SM_CXEDGE;

    // The border ring is ours: the line edit paints only what lies inside it.
    setFrame(false);
    UpdateTextMargins();
    // Moves without a pressed mouse button drive the hover look.
    setMouseTracking(true);
}

void CEditFlat::UpdateTextMargins() {
    setTextMargins(m_cxEdge + m_cxLeftScroll, m_cyEdge, m_cxEdge + m_cxRightScroll, m_cyEdge + m_cyHScroll);
}

QRect CEditFlat::ClientRect() const {
    return QRect(QPoint(m_cxEdge + m_cxLeftScroll, m_cyEdge),
                 QPoint(width() - m_cxEdge - m_cxRightScroll - 1, height() - m_cyEdge - m_cyHScroll - 1));
}

QRect CEditFlat::FrameRect() const {
    return ClientRect().adjusted(-(m_cxEdge + m_cxLeftScroll), -m_cyEdge, m_cxEdge + m_cxRightScroll,
                                 m_cyEdge + m_cyHScroll);
}

void CEditFlat::ReadSystemColours() {
    // The palette's three-dimensional roles are the desktop's button face and edge colours.
    m_clrFace = palette().color(QPalette::Active, QPalette::Button);
    m_clrDarkShadow = palette().color(QPalette::Active, QPalette::Shadow);
    m_clrShadow = palette().color(QPalette::Active, QPalette::Dark);
    m_clrHighlight = palette().color(QPalette::Active, QPalette::Light);
}

void CEditFlat::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    DrawFrame(painter);
}

bool CEditFlat::DrawFrame(QPainter& painter) const {
    const QRect outer = FrameRect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    if (m_bHot) {
        Draw3dRect(painter, outer, m_clrShadow, m_clrHighlight);
        Draw3dRect(painter, inner, m_clrDarkShadow, m_clrFace);
    } else {
        Draw3dRect(painter, outer, m_clrHighlight, m_clrHighlight);
        Draw3dRect(painter, inner, m_clrHighlight, m_clrHighlight);
    }
    return true;
}

void CEditFlat::mouseMoveEvent(QMouseEvent* event) {
    QLineEdit::mouseMoveEvent(event);
    OnMouseMove(event->position().toPoint());
}

void CEditFlat::OnMouseMove(QPoint pos) {
    if (m_bFocused)
        return; // the focus keeps the sunken look
    if (mouseGrabber() == this) {
        // The capture brings the moves outside the field here too; the border
        // ring counts as outside.
        if (!ClientRect().contains(pos)) {
            m_bHot = false;
            update();
            releaseMouse();
        }
        return;
    }
    // Over the border ring the field is not yet entered.
    if (!ClientRect().contains(pos))
        return;
    m_bHot = true;
    grabMouse();
    update();
}

void CEditFlat::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    OnSetFocus();
}

void CEditFlat::OnSetFocus() {
    m_bFocused = true;
    m_bHot = true;
    // A focused field takes no capture for hovering; one held from hovering would
    // otherwise keep every later click in the window for this field.
    if (mouseGrabber() == this)
        releaseMouse();
    update();
}

void CEditFlat::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    OnKillFocus();
}

void CEditFlat::OnKillFocus() {
    m_bFocused = false;
    m_bHot = false;
    update();
}

void CEditFlat::ReleaseHoverCapture() {
    if (mouseGrabber() != this)
        return;
    releaseMouse();
    if (!m_bFocused)
        m_bHot = false;
    update();
}

void CEditFlat::hideEvent(QHideEvent* event) {
    ReleaseHoverCapture();
    QLineEdit::hideEvent(event);
}

void CEditFlat::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
        OnSysColorChange();
        break;
    case QEvent::LayoutDirectionChange:
        OnStyleChanging(layoutDirection() != Qt::RightToLeft, layoutDirection() == Qt::RightToLeft);
        break;
    case QEvent::EnabledChange:
        // A disabled field sees no more moves, so it could never let go of the capture.
        if (!isEnabled())
            ReleaseHoverCapture();
        break;
    default:
        break;
    }
}

void CEditFlat::OnSysColorChange() {
    ReadSystemColours();
    update();
}

void CEditFlat::OnStyleChanging(bool oldLeftScrollBar, bool newLeftScrollBar) {
    if (newLeftScrollBar && !oldLeftScrollBar) {
        m_cxLeftScroll = m_cxRightScroll;
        m_cxRightScroll = 0;
    } else if (oldLeftScrollBar && !newLeftScrollBar) {
        m_cxRightScroll = m_cxLeftScroll;
        m_cxLeftScroll = 0;
    }
    UpdateTextMargins();
}

QVariant CEditFlat::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The line edit would hand an input method its whole text as the text around the
    // cursor, masked or not, in the clear: on Wayland to the compositor over its
    // socket, with X11 input methods over the session bus. A masked field (a Wi-Fi
    // key) has no use for an input method at all.
    if (echoMode() != QLineEdit::Normal) {
        switch (query) {
        case Qt::ImEnabled:
            return false;
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            return QString();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImAbsolutePosition:
            return 0;
        default:
            break;
        }
    }
    return QLineEdit::inputMethodQuery(query);
}
