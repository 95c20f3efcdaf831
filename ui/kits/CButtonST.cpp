#include "ui/kits/CButtonST.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

CButtonST::CButtonST(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
}

void CButtonST::SetBitmaps(const QImage& bitmap, const QColor& transparent, bool repaint) {
    m_bitmap = QPixmap();
    if (!bitmap.isNull()) {
        m_bitmap = QPixmap::fromImage(bitmap);
        m_bitmap.setMask(m_bitmap.createMaskFromColor(transparent, Qt::MaskInColor));
    }
    if (repaint)
        update();
}

void CButtonST::DrawBorder(bool enable, bool repaint) {
    m_bDrawBorder = enable;
    if (repaint)
        update();
}

QPoint CButtonST::BitmapOrigin(QSize face, QSize bitmap, bool pressed) {
    const int shift = pressed ? 1 : 0;
    return QPoint((face.width() - bitmap.width()) / 2 + shift, (face.height() - bitmap.height()) / 2 + shift);
}

void CButtonST::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (m_bDrawBorder) {
        // One-pixel edge: light above and left, dark below and right; reversed while pressed.
        const QColor topLeft = palette().color(isDown() ? QPalette::Dark : QPalette::Light);
        const QColor bottomRight = palette().color(isDown() ? QPalette::Light : QPalette::Dark);
        painter.fillRect(QRect(0, 0, width(), 1), topLeft);
        painter.fillRect(QRect(0, 0, 1, height()), topLeft);
        painter.fillRect(QRect(0, height() - 1, width(), 1), bottomRight);
        painter.fillRect(QRect(width() - 1, 0, 1, height()), bottomRight);
    }
    if (!m_bitmap.isNull())
        painter.drawPixmap(BitmapOrigin(size(), m_bitmap.size(), isDown()), m_bitmap);
    // The focus shows once the keyboard has moved it, as on other buttons.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        focus.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
