#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>

class QImage;

// A flat push button that shows one bitmap centred on the button face. Pixels of
// the bitmap's transparent colour show the face; the bitmap sinks one pixel
// right and down while the button is pressed. A double click counts as a
// second click, as the push button already treats it.
class CButtonST : public QPushButton {
    Q_OBJECT
public:
    explicit CButtonST(QWidget* parent = nullptr);

    // Takes the bitmap shown on the face; pixels of exactly the transparent colour
    // are left out. A null bitmap leaves an empty face.
    void SetBitmaps(const QImage& bitmap, const QColor& transparent, bool repaint = true);
    // Whether a thin raised edge (sunken while pressed) frames the face.
    void DrawBorder(bool enable = true, bool repaint = true);

    bool HasBorder() const { return m_bDrawBorder; }
    const QPixmap& Bitmap() const { return m_bitmap; }
    // Where the bitmap's top-left corner goes on a face of the given size.
    static QPoint BitmapOrigin(QSize face, QSize bitmap, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bitmap;
    bool m_bDrawBorder = true;
};
