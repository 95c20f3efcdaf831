#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>

class CSkinListCtrl;
class QPainter;

// The numbers that set one orientation of the skinned bar apart, besides its
// rectangles and bitmaps.
struct SkinScrollbarAxis {
    Qt::Orientation orientation;
    int thumbFirst;       // lowest thumb position: one pixel into the near arrow
    int thumbLastInset;   // the highest thumb position is the bar's length less this
    int travelMargin;     // bar length less the travel the scale is computed over
    bool arrowNeedsPress; // an arrow scrolls at the release only if the press began on it
};

// A skinned scroll bar that stands beside a CSkinListCtrl: arrows, track and
// thumb drawn from bitmaps, following the list's scroll position along one axis
// and scrolling it by line (arrows, with a 250 ms delay then a 50 ms repeat), by
// page (track) or by dragging the thumb. Each orientation supplies its
// rectangles, its drawing and how a thumb drag moves the list.
class CSkinScrollbar : public QWidget {
    Q_OBJECT
public:
    // Recomputes the thumb from the list's scroll position and redraws the bar.
    void SyncThumb();
    virtual void DrawBar(QPainter& painter) const = 0;

    double PixelsPerStep() const { return m_dPixelsPerStep; }
    virtual QRect ThumbRect() const = 0;

    CSkinListCtrl* m_pList = nullptr;

protected:
    CSkinScrollbar(const SkinScrollbarAxis& axis, QWidget* parent);

    // The arrows at the start (left or top) and the end (right or bottom) of the axis.
    virtual QRect NearArrowRect() const = 0;
    virtual QRect FarArrowRect() const = 0;
    // Moves the list by `steps` scroll positions for a thumb drag; the list is set.
    virtual void DragList(long long steps) = 0;

    // The thumb's position along the axis.
    int ThumbPos() const { return m_nThumb; }
    // The list's scroll limit along the axis; 0 without a list.
    int ScrollLimit() const;

    static QRect Edges(int left, int top, int right, int bottom) {
        return QRect(left, top, right - left, bottom - top);
    }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void OnTimer(int nIDEvent);

private:
    int Length() const;
    int Along(QPoint p) const;
    int ScrollPos() const;
    void ClampThumb();
    void ScrollLine(bool forward);
    void ScrollPage(bool forward);

    const SkinScrollbarAxis m_axis;
    bool m_bNearHeld = false;
    bool m_bFarHeld = false;
    bool m_bThumbHeld = false;
    int m_nThumb;
    double m_dPixelsPerStep = 0.0;
    QTimer m_timer1{this}; // line repeat while an arrow stays held
    QTimer m_timer2{this}; // delay before the repeat starts
};
