#include "ui/controls/CColorStatic.h"

#include <QPainter>

CColorStatic::CColorStatic(QWidget* parent) : CColorStatic(QString(), parent) {}

CColorStatic::CColorStatic(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_clrBack(palette().color(QPalette::Active, QPalette::Button)),
      m_clrText(Qt::black) {
    m_brBack = QBrush(m_clrBack);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_clrText);
    setPalette(colours);
}

void CColorStatic::SetTextColor(const QColor& colour) {
    m_clrText = colour;
    // The label draws its text in its palette's text colour, in every state.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_clrText);
    setPalette(colours);
    repaint();
}

void CColorStatic::SetBackColor(const QColor& colour) {
    m_clrBack = colour;
    m_brBack = QBrush(m_clrBack);
    repaint();
}

void CColorStatic::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.fillRect(rect(), CtlColor());
    }
    QLabel::paintEvent(event);
}
