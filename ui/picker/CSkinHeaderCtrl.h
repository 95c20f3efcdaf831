#pragma once

#include <QHeaderView>

class QPainter;

// The skinned header of CSkinListCtrl: a dark red ground under a stretched
// gloss bitmap, each column's heading centred at the top in "メイリオ", cut off
// with an ellipsis when it does not fit. Until the owner attaches it the header
// paints the plain way.
class CSkinHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSkinHeaderCtrl(QWidget* parent = nullptr);

    // Starts painting with the skin (the owner's attachment of the header).
    void SubclassWindow();
    bool IsSubclassed() const { return m_bSubclassed; }

    // The item's rectangle in header coordinates.
    QRect GetItemRect(int index) const;
    // The heading as drawn: the item's text, cut with an ellipsis to fit its text rectangle.
    QString DisplayedText(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bSubclassed = false;
};
