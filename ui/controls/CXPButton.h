#pragma once

#include <QBasicTimer>
#include <QPen>
#include <QPushButton>

#include <array>

class QPainter;

// The large restart button: a flat, rounded face with a white-to-blue-grey
// gradient, orange edge lines while the pointer rests on it, blue ones while it
// has the focus, and a caption that sinks one pixel while it is pressed.
// Clicks, focus and enabling stay the push button's own.
class CXPButton : public QPushButton {
    Q_OBJECT
public:
    // What one repaint knows about the button, read from it as the paint begins.
    struct ItemState {
        bool focus = false;
        bool selected = false; // pressed
        bool isDefault = false;
        bool disabled = false;
    };

    // The gradient's face: left, top, right, bottom, right and bottom exclusive.
    struct Face {
        int l = 0;
        int t = 0;
        int r = 0;
        int b = 0;
    };

    static constexpr int kGradientSteps = 64;
    using GradientTable = std::array<QColor, kGradientSteps>;

    explicit CXPButton(QWidget* parent = nullptr);
    explicit CXPButton(const QString& text, QWidget* parent = nullptr);
    ~CXPButton() override;

    // Paints the whole button for one repaint into the painter, over the item rectangle.
    void DrawItem(QPainter& painter, const QRect& item, ItemState state);
    ItemState CurrentItemState() const;

    // The 64 gradient colours for the given flags.
    static GradientTable BuildGradient(bool hovered, bool highlighted);
    // The gradient entry of absolute row y for a face h pixels high; the rows of
    // short faces that run past the table take its last entry.
    static int GradientIndex(int y, int h);
    // The face of an item rectangle: the rectangle less the edge metrics on each side.
    static Face FaceOf(const QRect& item);

    bool IsHovered() const { return m_bHovered; }
    bool IsTrackPending() const { return m_bTrackPending; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    void OnMouseMove();
    int OnMouseHover();
    int OnMouseLeave();

private:
    struct EdgePens {
        QPen left;
        QPen top;
        QPen right;
        QPen bottom;
    };

    void FillGradient(QPainter& painter, Face face) const;
    void DrawEdgeLines(QPainter& painter, Face face) const;
    void DrawCaption(QPainter& painter, Face face, ItemState state) const;

    QPen m_penFrame;
    EdgePens m_penHot;
    EdgePens m_penFocus;
    bool m_bHovered = false;
    bool m_bTrackPending = false;
    bool m_bFocused = false;
    bool m_bHighlighted = false;
    // Reports the hover once the pointer has rested a moment inside the button.
    QBasicTimer m_hoverTimer;
};
