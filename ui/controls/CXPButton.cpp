#include "ui/controls/CXPButton.h"

#include "ui/controls/SystemMetrics.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace {

// Wide pens end round, as the edge lines were designed with.
QPen EdgePen(int width, QColor colour) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The hover is reported once the pointer has rested this long inside the button.
constexpr int kHoverTimeMs = 1;

// Draws the line from `from` up to, but not including, `to`: the edge lines'
// end points are given one pixel past their last painted pixel.
void LineExcludingEnd(QPainter& painter, QPoint from, QPoint to) {
    if (from == to)
        return; // a line of no length paints nothing
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    painter.drawLine(from, to - step);
}

} // namespace

CXPButton::CXPButton(QWidget* parent) : CXPButton(QString(), parent) {}

CXPButton::CXPButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_penFrame(QColor(0, 0, 0), 1), m_penHot{EdgePen(3, QColor(250, 196, 88)),
                                                                          EdgePen(2, QColor(252, 210, 121)),
                                                                          EdgePen(3, QColor(251, 202, 106)),
                                                                          EdgePen(2, QColor(229, 151, 0))},
      m_penFocus{EdgePen(3, QColor(153, 198, 252)), EdgePen(2, QColor(162, 201, 255)),
                 EdgePen(3, QColor(162, 189, 252)), EdgePen(2, QColor(162, 201, 255))} {
    // Moves without a pressed mouse button start the hover tracking.
    setMouseTracking(true);
}

CXPButton::~CXPButton() = default;

CXPButton::ItemState CXPButton::CurrentItemState() const {
    ItemState state;
    state.focus = hasFocus();
    state.selected = isDown();
    state.isDefault = isDefault();
    state.disabled = !isEnabled();
    return state;
}

CXPButton::Face CXPButton::FaceOf(const QRect& item) {
    return Face{item.left() + SystemMetrics::SM_CXEDGE, item.top() + SystemMetrics::SM_CYEDGE,
                item.left() + item.width() - SystemMetrics::SM_CXEDGE,
                item.top() + item.height() - SystemMetrics::SM_CYEDGE};
}

void CXPButton::paintEvent(QPaintEvent*) {
    // Qt composes every widget paint off-screen already, so the picture reaches
    // the screen in one step without a buffer of our own.
    QPainter painter(this);
    DrawItem(painter, rect(), CurrentItemState());
}

void CXPButton::DrawItem(QPainter& painter, const QRect& item, ItemState state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    // The corners outside the rounded outline keep the background the button sits on.
    painter.fillRect(item, palette().color(QPalette::Window));

    // Black one-pixel rounded outline, white inside.
    painter.setPen(m_penFrame);
    painter.setBrush(Qt::white);
    // The pen runs along pixel centres, so its path lies half a pixel inside the
    // item and its corner radius is half a pixel less than the 10-pixel corner's 5.
    painter.drawRoundedRect(QRectF(item.left() + 0.5, item.top() + 0.5, item.width() - 1, item.height() - 1),
                            4.5, 4.5);

    m_bFocused = state.focus;
    m_bHighlighted = m_bFocused || state.selected || state.isDefault;

    const Face face = FaceOf(item);
    FillGradient(painter, face);
    if (m_bFocused || m_bHovered)
        DrawEdgeLines(painter, face);
    if (!text().isEmpty())
        DrawCaption(painter, face, state);
    painter.restore();
}

CXPButton::GradientTable CXPButton::BuildGradient(bool hovered, bool highlighted) {
    GradientTable table;
    for (int i = 0; i < kGradientSteps; ++i) {
        int redGreen = 0;
        int blue = 0;
        if (!hovered) {
            redGreen = 255 - i / 3;
            blue = highlighted ? 255 - i / 4 : 255 - i / 5;
        } else {
            redGreen = 255 - i / 4;
            blue = highlighted ? 255 - i / 3 : 255 - i / 5;
        }
        table[i] = QColor(redGreen, redGreen, blue);
    }
    return table;
}

int CXPButton::GradientIndex(int y, int h) {
    return std::min((63 * y) / h, kGradientSteps - 1);
}

void CXPButton::FillGradient(QPainter& painter, Face face) const {
    const GradientTable colours = BuildGradient(m_bHovered, m_bHighlighted);
    const int w = face.r - face.l;
    const int h = face.b - face.t;
    // The row number and the loop bound are absolute coordinates; with the edge
    // metric of 2 the rows cover the face exactly. A face of no height paints nothing.
    for (int y = face.t; y < h + 2; ++y)
        painter.fillRect(QRect(face.l, y, w + 2 - face.l, 1), colours[GradientIndex(y, h)]);
}

void CXPButton::DrawEdgeLines(QPainter& painter, Face face) const {
    const EdgePens& pens = m_bHovered ? m_penHot : m_penFocus;
    const auto [l, t, r, b] = face;
    painter.setPen(pens.left);
    LineExcludingEnd(painter, QPoint(l, b - 3), QPoint(l, t + 2));
    painter.setPen(pens.right);
    LineExcludingEnd(painter, QPoint(r - 1, b - 3), QPoint(r - 1, t + 2));
    painter.setPen(pens.top);
    LineExcludingEnd(painter, QPoint(l + 2, t), QPoint(r - 2, t));
    painter.setPen(pens.bottom);
    LineExcludingEnd(painter, QPoint(l + 2, b), QPoint(r - 2, b));
}

void CXPButton::DrawCaption(QPainter& painter, Face face, ItemState state) const {
    // The caption is drawn in the application's default font, never the button's
    // own, in crisp unsmoothed glyphs like the rest of the pixel-exact face.
    QFont captionFont;
    captionFont.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(captionFont);
    const QFontMetrics metrics(captionFont);
    const QString caption = text();
    const int cx = metrics.horizontalAdvance(caption);
    const int cy = metrics.height();
    int x = (face.l + face.r) / 2 - cx / 2;
    int y = (face.t + face.b) / 2 - cy / 2;
    if (state.selected) {
        ++x;
        ++y;
    }
    constexpr int kAlign = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine;
    if (state.disabled) {
        // Greyed and embossed: a light copy one pixel down and right under the
        // shadow-coloured text; "&" marks the mnemonic here.
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Light));
        painter.drawText(QRect(x + 1, y + 1, cx, cy), kAlign | Qt::TextShowMnemonic, caption);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Dark));
        painter.drawText(QRect(x, y, cx, cy), kAlign | Qt::TextShowMnemonic, caption);
    } else {
        painter.setPen(Qt::black);
        painter.drawText(QRect(x, y, cx, cy), kAlign, caption);
    }
}

void CXPButton::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove();
    QPushButton::mouseMoveEvent(event);
}

void CXPButton::OnMouseMove() {
    // One hover request at a time; it stays outstanding until the pointer leaves.
    if (m_bTrackPending)
        return;
    m_hoverTimer.start(kHoverTimeMs, this);
    m_bTrackPending = true;
}

void CXPButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_hoverTimer.timerId()) {
        QPushButton::timerEvent(event);
        return;
    }
    m_hoverTimer.stop();
    OnMouseHover();
}

int CXPButton::OnMouseHover() {
    m_bHovered = true;
    update();
    return 1;
}

void CXPButton::leaveEvent(QEvent* event) {
    OnMouseLeave();
    QPushButton::leaveEvent(event);
}

int CXPButton::OnMouseLeave() {
    m_hoverTimer.stop();
    m_bTrackPending = false;
    m_bHovered = false;
    update();
    return 0;
}
