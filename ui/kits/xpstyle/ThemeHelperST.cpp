#include "ui/kits/xpstyle/ThemeHelperST.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>

CThemeHelperST::CThemeHelperST() : m_style(QApplication::style()) {}

CThemeHelperST::CThemeHelperST(QStyle* style) : m_style(style) {}

bool CThemeHelperST::IsAppThemed() const {
    return m_style && m_style->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

bool CThemeHelperST::DrawThemeBackground(QPainter& painter, const QStyleOptionButton& option,
                                         const QWidget* widget) const {
    if (!IsAppThemed())
        return false;
    m_style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, widget);
    return true;
}
