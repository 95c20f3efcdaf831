#include "ui/picker/CSkinListCtrl.h"

#include "ui/controls/FaceFonts.h"
#include "ui/picker/CSkinHeaderCtrl.h"
#include "ui/picker/CSkinHorizontalScrollbar.h"
#include "ui/picker/CSkinVerticleScrollbar.h"
#include "ui/picker/FixedRowDelegate.h"
#include "ui/picker/ItemRoles.h"
#include "ui/picker/ListStyles.h"
#include "ui/picker/ScrollMath.h"

#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QToolTip>

#include <cmath>

using namespace ListStyles;

namespace {
// The ground of the list and of its unselected rows, whatever the owner sets.
const QColor kListGround(175, 199, 223);
constexpr int kFirstColumnPad = 2;
constexpr int kColumnPad = 6;

int CellPad(int column) {
    return column == 0 ? kFirstColumnPad : kColumnPad;
}

// The list's own scroll bar, kept only for its range and position: it is never
// seen, but it makes the list reserve a strip as thick as a skinned bar along its
// right and bottom edges, so the skinned bars that cover it hide no row or column.
class SkinnedBarSpace : public QScrollBar {
public:
    SkinnedBarSpace(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}
    QSize sizeHint() const override {
        return QSize(CSkinListCtrl::kBarThickness, CSkinListCtrl::kBarThickness);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};
} // namespace

CSkinListCtrl::CSkinListCtrl(QWidget* parent)
    : QTreeView(parent), m_SkinHeader(new CSkinHeaderCtrl(this)),
      m_pModel(new QStandardItemModel(0, 1, this)) {
    setFont(FaceFont(QStringLiteral("MS UI Gothic"), 13));
    setHeader(m_SkinHeader);
    setModel(m_pModel);
    setItemDelegate(new FixedRowDelegate(kRowHeight, this));
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true); // a header only in report view
    // The paint fills the ground itself; an erase first would only flicker.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

CSkinListCtrl::~CSkinListCtrl() {
    // The bars are windows of the owner but belong to this list.
    delete m_VertBar.data();
    delete m_HorzBar.data();
}

void CSkinListCtrl::PreSubclassWindow() {
    if (GetHeaderCtrl())
        AttachSkinHeader();
}

void CSkinListCtrl::InitSkin() {
    // The bars are children of the list, inside its own rectangle: as windows of
    // their own beside it they stood outside it and, with the list opened above its
    // combo, covered the combo's text.
    if (!m_VertBar) {
        setVerticalScrollBar(new SkinnedBarSpace(Qt::Vertical, this));
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_VertBar = new CSkinVerticleScrollbar(this);
    }
    if (!m_HorzBar) {
        setHorizontalScrollBar(new SkinnedBarSpace(Qt::Horizontal, this));
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_HorzBar = new CSkinHorizontalScrollbar(this);
    }
    m_VertBar->m_pList = this;
    m_HorzBar->m_pList = this;
    PlaceScrollBars();
    m_VertBar->show();
    m_HorzBar->show();
}

void CSkinListCtrl::PlaceScrollBars() {
    if (!m_VertBar || !m_HorzBar)
        return;
    // Over the strips the list keeps free for its own bars: the vertical one the
    // whole height inside the frame, the horizontal one up to it.
    const QRect inside = contentsRect();
    m_VertBar->setGeometry(inside.right() + 1 - kBarThickness, inside.top(), kBarThickness, inside.height());
    m_HorzBar->setGeometry(inside.left(), inside.bottom() + 1 - kBarThickness,
                           qMax(0, inside.width() - kBarThickness), kBarThickness);
    m_VertBar->raise();
    m_HorzBar->raise();
    m_HorzBar->SyncThumb();
    m_VertBar->SyncThumb();
}

void CSkinListCtrl::AttachSkinHeader() {
    m_SkinHeader->SubclassWindow();
}

CSkinHeaderCtrl* CSkinListCtrl::GetHeaderCtrl() const {
    return (m_dwStyle & LVS_REPORT) ? m_SkinHeader : nullptr;
}

void CSkinListCtrl::SetTextColor(const QColor& colour) {
    m_clrText = colour;
    viewport()->update();
}

void CSkinListCtrl::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
    m_dwStyle = (m_dwStyle & ~remove) | add;
    setHeaderHidden(!(m_dwStyle & LVS_REPORT));
}

void CSkinListCtrl::SetExtendedStyle(std::uint32_t exStyle) {
    m_dwExStyle = exStyle;
    viewport()->update();
}

int CSkinListCtrl::InsertColumn(int index, const QString& heading, int width) {
    index = qBound(0, index, m_nColumns);
    // The model always has one column for the rows' own texts; the first
    // column inserted takes it over, later ones are added.
    if (m_nColumns > 0)
        m_pModel->insertColumn(index);
    ++m_nColumns;
    m_pModel->setHeaderData(index, Qt::Horizontal, heading);
    header()->resizeSection(index, width);
    return index;
}

int CSkinListCtrl::InsertItem(int row, const QString& text) {
    row = qBound(0, row, m_pModel->rowCount());
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    m_pModel->insertRow(row, QList<QStandardItem*>{item});
    return row;
}

bool CSkinListCtrl::SetItemText(int row, int column, const QString& text) {
    const QModelIndex index = m_pModel->index(row, column);
    return index.isValid() && m_pModel->setData(index, text, Qt::DisplayRole);
}

QString CSkinListCtrl::GetItemText(int row, int column) const {
    return m_pModel->index(row, column).data(Qt::DisplayRole).toString();
}

bool CSkinListCtrl::SetItemData(int row, qintptr data) {
    const QModelIndex index = m_pModel->index(row, 0);
    return index.isValid() && m_pModel->setData(index, QVariant::fromValue(data), kItemDataRole);
}

qintptr CSkinListCtrl::GetItemData(int row) const {
    return m_pModel->index(row, 0).data(kItemDataRole).value<qintptr>();
}

bool CSkinListCtrl::SetItemDescription(int row, const QString& description) {
    bool set = true;
    for (int column = 0; column < m_pModel->columnCount(); ++column) {
        const QModelIndex index = m_pModel->index(row, column);
        set = index.isValid() && m_pModel->setData(index, description, Qt::AccessibleDescriptionRole) && set;
    }
    return set;
}

bool CSkinListCtrl::SetItemSsid(int row, const QByteArray& ssid) {
    const QModelIndex index = m_pModel->index(row, 0);
    return index.isValid() && m_pModel->setData(index, ssid, kSsidRole);
}

QByteArray CSkinListCtrl::GetItemSsid(int row) const {
    return m_pModel->index(row, 0).data(kSsidRole).toByteArray();
}

int CSkinListCtrl::GetItemCount() const {
    return m_pModel->rowCount();
}

int CSkinListCtrl::GetSelectedCount() const {
    return selectionModel() ? static_cast<int>(selectionModel()->selectedRows().size()) : 0;
}

int CSkinListCtrl::GetSelectionMark() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

QRect CSkinListCtrl::GetItemRect(int row) const {
    QRect bounds;
    for (int column = 0; column < m_pModel->columnCount(); ++column)
        bounds |= visualRect(m_pModel->index(row, column));
    return bounds;
}

int CSkinListCtrl::GetScrollPos(Qt::Orientation bar) const {
    return (bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar())->value();
}

int CSkinListCtrl::GetScrollLimit(Qt::Orientation bar) const {
    return (bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar())->maximum();
}

void CSkinListCtrl::SendScroll(Qt::Orientation bar, QAbstractSlider::SliderAction action) {
    (bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar())->triggerAction(action);
}

void CSkinListCtrl::Scroll(int dx, int dy) {
    if (dx != 0) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(ClampToInt(static_cast<long long>(bar->value()) + dx)); // the bar stops at its ends
    }
    if (dy != 0) {
        QScrollBar* bar = verticalScrollBar();
        const long long rows = std::llround(static_cast<double>(dy) / kRowHeight);
        bar->setValue(ClampToInt(bar->value() + rows));
    }
}

void CSkinListCtrl::SyncThumbs() {
    if (m_VertBar)
        m_VertBar->SyncThumb();
    if (m_HorzBar)
        m_HorzBar->SyncThumb();
}

void CSkinListCtrl::paintEvent(QPaintEvent* event) {
    {
        QPainter ground(viewport());
        ground.fillRect(viewport()->rect(), kListGround);
    }
    SetTextBkColor(kListGround);
    SyncThumbs();
    QTreeView::paintEvent(event);
}

QString CSkinListCtrl::CellDisplayText(int row, int column, int width) const {
    return QFontMetrics(font()).elidedText(GetItemText(row, column), Qt::ElideRight,
                                           width - CellPad(column) - kFirstColumnPad);
}

void CSkinListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Selected rows get fixed colours in place of the system highlight; the
    // selection itself is left as it is.
    const int row = index.row();
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, index.parent());
    const bool fullRow = m_dwExStyle & LVS_EX_FULLROWSELECT;
    const bool grid = (m_dwExStyle & LVS_EX_GRIDLINES) && (m_dwStyle & LVS_REPORT);
    const QColor gridColour = palette().color(QPalette::Button);
    painter->save();
    painter->setFont(font());
    for (int column = 0; column < m_pModel->columnCount(); ++column) {
        if (header()->isSectionHidden(column))
            continue;
        const QRect cell(columnViewportPosition(column), option.rect.y(), columnWidth(column),
                         option.rect.height());
        const bool selectionColours = selected && (fullRow || column == 0);
        painter->fillRect(cell, selectionColours ? m_clrSelBack : m_clrTextBk);
        painter->setPen(selectionColours ? m_clrSelText : m_clrText);
        const QRect textRect = cell.adjusted(CellPad(column), 0, -kFirstColumnPad, 0);
        painter->setClipRect(cell);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          CellDisplayText(row, column, cell.width()));
        painter->setClipping(false);
        if (grid) {
            painter->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), gridColour);
            painter->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), gridColour);
        }
    }
    painter->restore();
}

bool CSkinListCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && (m_dwExStyle & LVS_EX_INFOTIP)) {
        // Info tips: the full text of a cell that is shown cut off.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString full = index.isValid() ? GetItemText(index.row(), index.column()) : QString();
        if (index.isValid() &&
            CellDisplayText(index.row(), index.column(), columnWidth(index.column())) != full)
            // An SSID comes from the air: tags in it are shown, never obeyed.
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(full, Qt::WhiteSpaceNoWrap),
                               viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void CSkinListCtrl::keyPressEvent(QKeyEvent* event) {
    SyncThumbs();
    QTreeView::keyPressEvent(event);
}

void CSkinListCtrl::keyReleaseEvent(QKeyEvent* event) {
    SyncThumbs();
    QTreeView::keyReleaseEvent(event);
}

void CSkinListCtrl::wheelEvent(QWheelEvent* event) {
    SyncThumbs();
    QTreeView::wheelEvent(event);
}

void CSkinListCtrl::focusInEvent(QFocusEvent* event) {
    // A list gains no focused row just by gaining the focus: the first Down
    // then selects the first row, not the second.
    const bool hadCurrent = currentIndex().isValid();
    QTreeView::focusInEvent(event);
    if (!hadCurrent && selectionModel())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void CSkinListCtrl::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    PlaceScrollBars();
}

void CSkinListCtrl::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    PlaceScrollBars();
}
