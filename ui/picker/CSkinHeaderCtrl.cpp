#include "ui/picker/CSkinHeaderCtrl.h"

#include "ui/controls/FaceFonts.h"
#include "ui/picker/SkinBitmaps.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kHeaderHeight = 24; // the gloss bitmap's 12 rows, each drawn twice
constexpr int kTextInset = 2;
const QColor kGround(127, 0, 0);

QFont HeadingFont() {
    return FaceFont(QStringLiteral("メイリオ"), 15, QFont::Medium);
}

QRect TextRect(const QRect& item) {
    return item.adjusted(kTextInset, kTextInset, -kTextInset, -kTextInset);
}
} // namespace

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    InstallFaceSubstitutes();
    setSectionsMovable(false);
    setSectionsClickable(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CSkinHeaderCtrl::SubclassWindow() {
    m_bSubclassed = true;
    // The skin paints every pixel itself, so nothing needs erasing first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->update();
}

QSize CSkinHeaderCtrl::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(kHeaderHeight);
    return size;
}

QRect CSkinHeaderCtrl::GetItemRect(int index) const {
    return QRect(sectionViewportPosition(index), 0, sectionSize(index), viewport()->height());
}

QString CSkinHeaderCtrl::DisplayedText(int index) const {
    const QString text = model() ? model()->headerData(index, orientation()).toString() : QString();
    return QFontMetrics(HeadingFont()).elidedText(text, Qt::ElideRight, TextRect(GetItemRect(index)).width());
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent* event) {
    if (!m_bSubclassed) {
        QHeaderView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QRect rc = viewport()->rect();
    painter.fillRect(rc, kGround);
    // Two pixel columns at the left keep the ground colour.
    painter.drawImage(QRect(rc.left() + 2, 0, rc.width(), kHeaderHeight), SkinBitmap(230));

    const QImage background = SkinBitmap(230);
    const QFont font = HeadingFont();
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const QRect item = GetItemRect(i);
        // A one-pixel line along the item's top, in the bitmap's dark edge colour.
        if (item.width() - 4 > 0)
            painter.drawImage(QRect(item.left(), 0, item.width() - 4, 1), background, QRect(0, 0, 1, 1));
        // Column-edge pieces: the first column's left edge (just inside the
        // header's two-pixel ground strip, which stays visible), every column's right edge.
        if (visualIndex(i) == 0)
            painter.drawImage(QRect(qMax(item.left(), rc.left() + 2), 0, 2, kHeaderHeight), SkinBitmap(231));
        painter.drawImage(QRect(item.left() + item.width() - 2, 0, 2, kHeaderHeight), SkinBitmap(236));

        const QRect textRect = TextRect(item);
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.setClipRect(textRect);
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, DisplayedText(i));
        painter.restore();
    }
}
