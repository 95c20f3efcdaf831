#pragma once

#include <QStyledItemDelegate>

// Gives every row of a list the same fixed height, whatever its cells hold, so
// that the drop-down's size computed from the row count matches what is shown.
class FixedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FixedRowDelegate(int rowHeight, QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_nRowHeight;
};
