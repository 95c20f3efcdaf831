#pragma once

#include <QRect>
#include <QTimer>
#include <QWidget>

class CSkinListCtrl;
class QPainter;

// The skinned horizontal scroll bar that stands below a CSkinListCtrl; the
// counterpart of CSkinVerticleScrollbar with its own pieces and numbers.
class CSkinHorizontalScrollbar : public QWidget {
    Q_OBJECT
public:
    explicit CSkinHorizontalScrollbar(QWidget* parent = nullptr);

    void SyncThumb();
    void DrawBar(QPainter& painter) const;

    int ThumbLeft() const { return m_nThumbLeft; }
    double PixelsPerStep() const { return m_dPixelsPerStep; }
    QRect LeftArrowRect() const;
    QRect RightArrowRect() const;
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
    void ScrollLine(bool right);
    void ScrollPage(bool right);

    bool m_bRightHeld = false;
    bool m_bLeftHeld = false;
    bool m_bDragging = false;
    bool m_bThumbHeld = false;
    int m_nThumbLeft = 25;
    double m_dPixelsPerStep = 0.0;
    QTimer m_timer1{this}; // line repeat while an arrow stays held
    QTimer m_timer2{this}; // delay before the repeat starts
};
