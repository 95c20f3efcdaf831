#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>

#include <array>

class CThemeHelperST;

// An icon push button. Under the pointer it shows its icon in colour on the
// "in" background; otherwise a grey copy of the icon on the "out" background.
// With a theme helper whose theme applies, the face comes from the widget style;
// otherwise the button fills its background and draws its own 3-D border.
class CXPStyleButtonST : public QPushButton {
    Q_OBJECT
public:
    enum ColorIndex {
        BTNST_COLOR_BK_IN,  // background under the pointer
        BTNST_COLOR_FG_IN,  // text under the pointer
        BTNST_COLOR_BK_OUT, // background otherwise
        BTNST_COLOR_FG_OUT, // text otherwise
        BTNST_MAX_COLORS
    };

    explicit CXPStyleButtonST(QWidget* parent = nullptr);

    // The helper is shared and must outlive the button; nullptr draws unthemed.
    void SetThemeHelper(const CThemeHelperST* helper);

    // Shows the pixmap at its own size; a grey copy is made for the normal state.
    // A null pixmap leaves the button without icon.
    void SetIcon(const QPixmap& icon);

    void SetColor(ColorIndex index, const QColor& color);
    QColor GetColor(ColorIndex index) const;
    // Shifts red, green and blue by the same amount, reduced where needed so that
    // no channel leaves 0..255 (the colour's hue stays as it was).
    void OffsetColor(ColorIndex index, int offset);

    bool IsMouseOver() const { return m_mouseOver; }

    // Exposed for callers that want the same grey look elsewhere.
    static QPixmap MakeGreyCopy(const QPixmap& icon);
    static QColor OffsetRgb(const QColor& color, int offset);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawUnthemedFace(QPainter& painter, bool pressed) const;
    void DrawContent(QPainter& painter, bool pressed) const;

    const CThemeHelperST* m_themeHelper = nullptr;
    QPixmap m_iconIn;
    QPixmap m_iconOut;
    std::array<QColor, BTNST_MAX_COLORS> m_colors;
    bool m_mouseOver = false;
};
