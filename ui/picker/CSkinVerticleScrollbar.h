#pragma once

#include "ui/picker/CSkinScrollbar.h"

// The skinned vertical scroll bar that stands beside a CSkinListCtrl, with a
// cap above the up arrow and below the down arrow.
class CSkinVerticleScrollbar : public CSkinScrollbar {
    Q_OBJECT
public:
    explicit CSkinVerticleScrollbar(QWidget* parent = nullptr);

    void DrawBar(QPainter& painter) const override;

    int ThumbTop() const { return ThumbPos(); }
    QRect UpArrowRect() const;
    QRect DownArrowRect() const;
    QRect ThumbRect() const override;

private:
    QRect NearArrowRect() const override { return UpArrowRect(); }
    QRect FarArrowRect() const override { return DownArrowRect(); }
    void DragList(long long steps) override;
};
