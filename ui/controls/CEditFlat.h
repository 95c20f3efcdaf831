#pragma once

#include <QColor>
#include <QLineEdit>

#include <cstdint>

class QPainter;

// A single-line edit field with a flat one-colour border while idle and the
// usual sunken edge while the pointer is over it or it has the keyboard focus.
// Text entry, masking and selection stay the line edit's own; the class adds the
// border painting and the hover and focus tracking that drive it.
class CEditFlat : public QLineEdit {
    Q_OBJECT
public:
    // The scroll bars the field keeps room for inside its border; the vertical
    // one sits on the layout direction's start side.
    struct ScrollBars {
        bool vertical = false;
        bool horizontal = false;
    };

    explicit CEditFlat(QWidget* parent = nullptr);
    CEditFlat(ScrollBars scrollBars, QWidget* parent);

    // The client rectangle: inside the two-pixel border ring and the scroll bars.
    QRect ClientRect() const;
    // The outer of the two border rings, in widget coordinates.
    QRect FrameRect() const;
    // Paints the two border rings in the colours of the present state; returns true.
    bool DrawFrame(QPainter& painter) const;

    bool IsHot() const { return m_bHot; }
    bool IsFocused() const { return m_bFocused; }
    int LeftScrollWidth() const { return m_cxLeftScroll; }
    int RightScrollWidth() const { return m_cxRightScroll; }

    // A field that masks its text tells an input method nothing of it.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void PreSubclassWindow(ScrollBars scrollBars);
    void OnMouseMove(QPoint pos);
    void OnSetFocus();
    void OnKillFocus();
    void OnSysColorChange();
    // Moves the vertical scroll bar's room to the other side when the field's
    // side for it changes.
    void OnStyleChanging(bool oldLeftScrollBar, bool newLeftScrollBar);

private:
    void ReadSystemColours();
    void ReleaseHoverCapture();
    void UpdateTextMargins();

    std::uint8_t m_cyEdge = 0;
    std::uint8_t m_cxEdge = 0;
    std::uint8_t m_cyHScroll = 0;
    std::uint8_t m_cxLeftScroll = 0;
    std::uint8_t m_cxRightScroll = 0;
    bool m_bFocused = false;
    QColor m_clrFace;
    QColor m_clrDarkShadow;
    QColor m_clrShadow;
    QColor m_clrHighlight;
    bool m_bHot = false;
    bool m_bCaptured = false;
};
