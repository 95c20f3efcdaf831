#pragma once

#include "ui/picker/CSkinScrollbar.h"

// The skinned horizontal scroll bar that stands below a CSkinListCtrl; the
// counterpart of CSkinVerticleScrollbar with its own pieces and numbers.
class CSkinHorizontalScrollbar : public CSkinScrollbar {
    Q_OBJECT
public:
    explicit CSkinHorizontalScrollbar(QWidget* parent = nullptr);

    void DrawBar(QPainter& painter) const override;

    int ThumbLeft() const { return ThumbPos(); }
    QRect LeftArrowRect() const;
    QRect RightArrowRect() const;
    QRect ThumbRect() const override;

private:
    QRect NearArrowRect() const override { return LeftArrowRect(); }
    QRect FarArrowRect() const override { return RightArrowRect(); }
    void DragList(long long steps) override;
};
