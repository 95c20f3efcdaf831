#include "ui/kits/xpstyle/XPStyleButtonST.h"

#include "ui/kits/xpstyle/ThemeHelperST.h"

#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include <algorithm>

namespace {
constexpr int kIconTextGap = 4;
constexpr int kFocusInset = 3;
} // namespace

CXPStyleButtonST::CXPStyleButtonST(QWidget* parent) : QPushButton(parent) {
    const QPalette& pal = palette();
    m_colors[BTNST_COLOR_BK_IN] = pal.color(QPalette::Button);
    m_colors[BTNST_COLOR_BK_OUT] = pal.color(QPalette::Button);
    m_colors[BTNST_COLOR_FG_IN] = pal.color(QPalette::ButtonText);
    m_colors[BTNST_COLOR_FG_OUT] = pal.color(QPalette::ButtonText);
    // Enter and leave events are all the pointer tracking the button needs.
    setAttribute(Qt::WA_Hover);
}

void CXPStyleButtonST::SetThemeHelper(const CThemeHelperST* helper) {
    m_themeHelper = helper;
    update();
}

void CXPStyleButtonST::SetIcon(const QPixmap& icon) {
    m_iconIn = icon;
    m_iconOut = icon.isNull() ? QPixmap() : MakeGreyCopy(icon);
    updateGeometry();
    update();
}

void CXPStyleButtonST::SetColor(ColorIndex index, const QColor& color) {
    m_colors.at(index) = color;
    update();
}

QColor CXPStyleButtonST::GetColor(ColorIndex index) const {
    return m_colors.at(index);
}

void CXPStyleButtonST::OffsetColor(ColorIndex index, int offset) {
    SetColor(index, OffsetRgb(GetColor(index), offset));
}

QColor CXPStyleButtonST::OffsetRgb(const QColor& color, int offset) {
    const int r = color.red(), g = color.green(), b = color.blue();
    if (offset > 0)
        offset = std::min(offset, 255 - std::max({r, g, b}));
    else
        offset = std::max(offset, -std::min({r, g, b}));
    return QColor(r + offset, g + offset, b + offset, color.alpha());
}

QPixmap CXPStyleButtonST::MakeGreyCopy(const QPixmap& icon) {
    QImage image = icon.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    QPixmap grey = QPixmap::fromImage(image);
    grey.setDevicePixelRatio(icon.devicePixelRatio());
    return grey;
}

QSize CXPStyleButtonST::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    if (!m_iconIn.isNull())
        hint.setHeight(std::max(hint.height(), m_iconIn.deviceIndependentSize().toSize().height() + 8));
    return hint;
}

void CXPStyleButtonST::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown() || isChecked();

    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    if (m_mouseOver)
        option.state |= QStyle::State_MouseOver;
    if (!m_themeHelper || !m_themeHelper->DrawThemeBackground(painter, option, this))
        DrawUnthemedFace(painter, pressed);

    DrawContent(painter, pressed);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void CXPStyleButtonST::DrawUnthemedFace(QPainter& painter, bool pressed) const {
    const QColor background = m_mouseOver ? m_colors[BTNST_COLOR_BK_IN] : m_colors[BTNST_COLOR_BK_OUT];
    painter.fillRect(rect(), background);
    // The default button carries an extra dark frame, as classic dialogs draw it.
    QRect frame = rect();
    if (isDefault()) {
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        frame.adjust(1, 1, -1, -1);
    }
    qDrawWinButton(&painter, frame, palette(), pressed, nullptr);
}

void CXPStyleButtonST::DrawContent(QPainter& painter, bool pressed) const {
    const QPixmap& icon = (m_mouseOver || pressed) ? m_iconIn : m_iconOut;
    const QSize iconSize = icon.isNull() ? QSize() : icon.deviceIndependentSize().toSize();
    const QString label = text();
    const int textWidth = label.isEmpty() ? 0 : fontMetrics().horizontalAdvance(label);
    const int gap = (!icon.isNull() && !label.isEmpty()) ? kIconTextGap : 0;

    // Icon and text travel as one group, centred, and move one pixel while pressed.
    QRect area = rect();
    if (pressed)
        area.translate(1, 1);
    int x = area.left() + (area.width() - (iconSize.width() + gap + textWidth)) / 2;
    if (!icon.isNull()) {
        painter.drawPixmap(x, area.top() + (area.height() - iconSize.height()) / 2, icon);
        x += iconSize.width() + gap;
    }
    if (!label.isEmpty()) {
        QColor ink = m_mouseOver ? m_colors[BTNST_COLOR_FG_IN] : m_colors[BTNST_COLOR_FG_OUT];
        if (!isEnabled())
            ink = palette().color(QPalette::Disabled, QPalette::ButtonText);
        painter.setPen(ink);
        painter.drawText(QRect(x, area.top(), textWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         label);
    }
}

void CXPStyleButtonST::enterEvent(QEnterEvent* event) {
    m_mouseOver = true;
    update();
    QPushButton::enterEvent(event);
}

void CXPStyleButtonST::leaveEvent(QEvent* event) {
    m_mouseOver = false;
    update();
    QPushButton::leaveEvent(event);
}
