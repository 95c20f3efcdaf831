#pragma once

#include <QPointer>
#include <QStyle>

class QPainter;
class QStyleOptionButton;
class QWidget;

// Lets buttons draw their faces through the current widget style. Where no theme
// applies (no style, or the plain "windows" style, which is the classic unthemed
// look) the buttons draw their own faces and borders.
class CThemeHelperST {
public:
    // Follows the application's style at construction time.
    CThemeHelperST();
    // nullptr stands for a system without any theme support.
    explicit CThemeHelperST(QStyle* style);

    bool IsAppThemed() const;

    // Paints a push button's face for the option's state; false (nothing painted)
    // when no theme applies.
    bool DrawThemeBackground(QPainter& painter, const QStyleOptionButton& option,
                             const QWidget* widget) const;

private:
    // The application deletes its style when another one is set; QPointer notices.
    QPointer<QStyle> m_style;
};
