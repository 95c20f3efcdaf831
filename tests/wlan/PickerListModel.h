#pragma once

#include "ui/picker/ItemRoles.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

// The picker's drop-down rows with the list operations the inventory uses (insert
// an item at a row, set a column's text, keep the row's SSID bytes). Five columns:
// SSID, BSS network type, signal, security, authentication algorithm.
class CPickerListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    explicit CPickerListModel(QObject* parent = nullptr);

    // Inserts a row at `row` (appended when beyond the end) with its first column's
    // text; returns the row it went to.
    int InsertItem(int row, const QString& text);
    // False when the row or column does not exist.
    bool SetItemText(int row, int column, const QString& text);
    QString ItemText(int row, int column) const;
    // The row's SSID as bytes (SsidRole), apart from the text shown for them.
    bool SetItemSsid(int row, const QByteArray& ssid);
    QByteArray ItemSsid(int row) const;

    static constexpr int SsidRole = kSsidRole;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QStringList columns;
        QByteArray ssid;
    };
    std::vector<Row> m_rows;
};
