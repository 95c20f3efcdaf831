#pragma once

#include "ui/picker/CSkinHorizontalScrollbar.h"
#include "ui/picker/CSkinVerticleScrollbar.h"

#include <QAbstractSlider>
#include <QColor>
#include <QPointer>
#include <QTreeView>

#include <cstdint>

class CSkinHeaderCtrl;
class QStandardItemModel;

// A report-view list with its own look: a fixed light-blue ground, selected rows
// in fixed colours instead of the system highlight, a skinned header, and two
// skinned scroll bars inside its right and bottom edges in place of its own. The owner fills it with
// InsertColumn / InsertItem / SetItemText.
class CSkinListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CSkinListCtrl(QWidget* parent = nullptr);
    ~CSkinListCtrl() override;

    // Once, after the list window exists: creates the skinned scroll bars over
    // the strips the list keeps for its own.
    void InitSkin();
    // Puts the skinned bars inside the list's right and bottom edges.
    void PlaceScrollBars();
    // The owner's attachment of the skinned header, once the columns exist.
    void AttachSkinHeader();

    void SetBkColor(const QColor& colour) { m_clrBk = colour; }
    QColor GetBkColor() const { return m_clrBk; }
    void SetTextColor(const QColor& colour);
    QColor GetTextColor() const { return m_clrText; }
    void SetTextBkColor(const QColor& colour) { m_clrTextBk = colour; }
    QColor GetTextBkColor() const { return m_clrTextBk; }

    std::uint32_t GetStyle() const { return m_dwStyle; }
    void ModifyStyle(std::uint32_t remove, std::uint32_t add);
    std::uint32_t GetExtendedStyle() const { return m_dwExStyle; }
    void SetExtendedStyle(std::uint32_t exStyle);

    int InsertColumn(int index, const QString& heading, int width);
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    bool SetItemData(int row, qintptr data);
    qintptr GetItemData(int row) const;
    // What a screen reader says of the row besides its cells' texts.
    bool SetItemDescription(int row, const QString& description);
    // The row's SSID as bytes, apart from the text the row shows for them.
    bool SetItemSsid(int row, const QByteArray& ssid);
    QByteArray GetItemSsid(int row) const;
    int GetItemCount() const;
    int GetSelectedCount() const;
    int GetSelectionMark() const;
    // The row's bounds in viewport coordinates; empty when the row does not exist.
    QRect GetItemRect(int row) const;

    // Null unless the list is in report view (only then does it show a header).
    CSkinHeaderCtrl* GetHeaderCtrl() const;

    // What the skinned bars read and send. Vertical positions count rows,
    // horizontal ones pixels; the limit is the largest position reachable.
    int GetScrollPos(Qt::Orientation bar) const;
    int GetScrollLimit(Qt::Orientation bar) const;
    void SendScroll(Qt::Orientation bar, QAbstractSlider::SliderAction action);
    // Scrolls by pixels; vertically in whole rows, rounded to the nearest.
    void Scroll(int dx, int dy);

    CSkinVerticleScrollbar* VerticalBar() const { return m_VertBar; }
    CSkinHorizontalScrollbar* HorizontalBar() const { return m_HorzBar; }

    static constexpr int kRowHeight = 17;
    static constexpr int kBarThickness = 12;

protected:
    // Called when the list window is created: attaches the skinned header if the
    // list already shows one.
    virtual void PreSubclassWindow();

    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    void SyncThumbs();

private:
    QString CellDisplayText(int row, int column, int width) const;

    CSkinHeaderCtrl* m_SkinHeader;
    QColor m_clrSelText{229, 229, 229};
    QColor m_clrSelBack{115, 123, 165};
    QPointer<CSkinVerticleScrollbar> m_VertBar;
    QPointer<CSkinHorizontalScrollbar> m_HorzBar;

    QStandardItemModel* m_pModel;
    QColor m_clrBk{Qt::white};
    QColor m_clrText{Qt::black};
    QColor m_clrTextBk{Qt::white};
    std::uint32_t m_dwStyle = 0;
    std::uint32_t m_dwExStyle = 0;
    int m_nColumns = 0; // columns the owner inserted (the model keeps at least one)
};
