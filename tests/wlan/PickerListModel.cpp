#include "tests/wlan/PickerListModel.h"

#include <algorithm>

CPickerListModel::CPickerListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CPickerListModel::InsertItem(int row, const QString& text) {
    const int at = std::clamp(row, 0, static_cast<int>(m_rows.size()));
    beginInsertRows(QModelIndex(), at, at);
    QStringList columns(kColumns);
    columns[0] = text;
    m_rows.insert(m_rows.begin() + at, Row{columns, text.toUtf8()});
    endInsertRows();
    return at;
}

bool CPickerListModel::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= kColumns)
        return false;
    m_rows[static_cast<size_t>(row)].columns[column] = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
    return true;
}

QString CPickerListModel::ItemText(int row, int column) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0 || column >= kColumns)
        return {};
    return m_rows[static_cast<size_t>(row)].columns[column];
}

bool CPickerListModel::SetItemSsid(int row, const QByteArray& ssid) {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return false;
    m_rows[static_cast<size_t>(row)].ssid = ssid;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed, {SsidRole});
    return true;
}

QByteArray CPickerListModel::ItemSsid(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    return m_rows[static_cast<size_t>(row)].ssid;
}

int CPickerListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CPickerListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CPickerListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == SsidRole && index.column() == 0)
        return ItemSsid(index.row());
    if (role != Qt::DisplayRole)
        return {};
    return ItemText(index.row(), index.column());
}

QVariant CPickerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kTitles[kColumns] = {"SSID", "BSS Network type", "Signal", "Security",
                                                  "Auth Algorithm"};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    return QString::fromLatin1(kTitles[section]);
}
