#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>

class CSkinListCtrl;
class QPainter;

// The skinned vertical scroll bar that stands beside a CSkinListCtrl: arrows,
// track and thumb drawn from bitmaps, following the list's scroll position and
// scrolling it by line (arrows, with a 250 ms delay then a 50 ms repeat), by page
// (track) or by dragging the thumb.
class CSkinVerticleScrollbar : public QWidget {
    Q_OBJECT
public:
    explicit CSkinVerticleScrollbar(QWidget* parent = nullptr);

    // Recomputes the thumb from the list's scroll position and redraws the bar.
    void SyncThumb();
    void DrawBar(QPainter& painter) const;

    int ThumbTop() const { return m_nThumbTop; }
    double PixelsPerStep() const { return m_dPixelsPerStep; }
    QRect UpArrowRect() const;
    QRect DownArrowRect() const;
    QRect ThumbRect() const;

    CSkinListCtrl* m_pList = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void OnTimer(int nIDEvent);

private:
    void ClampThumb();
    void ScrollLine(bool down);
    void ScrollPage(bool down);

    bool m_bUpHeld = false;
    bool m_bDownHeld = false;
    bool m_bThumbHeld = false;
    int m_nThumbTop = 36;
    double m_dPixelsPerStep = 0.0;
    QTimer m_timer1{this}; // line repeat while an arrow stays held
    QTimer m_timer2{this}; // delay before the repeat starts
};
