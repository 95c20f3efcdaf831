#include "ui/controls/CColorStatic.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

namespace {

const QColor kSkin(175, 199, 223);

// The label's distinct pixel colours; its text is drawn without smoothing so
// that its strokes show the text colour itself.
std::set<QRgb> Colours(CColorStatic& label) {
    const QImage image = label.grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

CColorStatic* MakeLabel(QWidget& parent) {
    auto* label = new CColorStatic(QStringLiteral("パスワード：WiFi"), &parent);
    QFont font = label->font();
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoAntialias);
    label->setFont(font);
    label->resize(220, 30);
    return label;
}

} // namespace

TEST(CColorStatic, StartsBlackOnTheButtonFace) {
    QWidget parent;
    CColorStatic* label = MakeLabel(parent);
    const QColor face = label->palette().color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(label->BackColor(), face);
    EXPECT_EQ(label->CtlColor().color(), face);
    EXPECT_EQ(Colours(*label), (std::set<QRgb>{face.rgb(), QColor(Qt::black).rgb()}));
}

TEST(CColorStatic, BackgroundOnlyKeepsBlackText) {
    QWidget parent;
    CColorStatic* label = MakeLabel(parent);
    label->SetBackColor(QColor(255, 0, 0));
    label->SetBackColor(kSkin);
    // One brush, of the last colour.
    EXPECT_EQ(label->CtlColor().color(), kSkin);
    EXPECT_EQ(label->CtlColor().style(), Qt::SolidPattern);
    EXPECT_EQ(Colours(*label), (std::set<QRgb>{kSkin.rgb(), QColor(Qt::black).rgb()}));
}

TEST(CColorStatic, TitleLineShowsBlueTextOnTheSkinColour) {
    QWidget parent;
    CColorStatic* label = MakeLabel(parent);
    label->SetTextColor(QColor(0, 0, 255));
    label->SetBackColor(kSkin);
    EXPECT_EQ(label->TextColor(), QColor(0, 0, 255));
    EXPECT_EQ(Colours(*label), (std::set<QRgb>{kSkin.rgb(), QColor(0, 0, 255).rgb()}));
}
