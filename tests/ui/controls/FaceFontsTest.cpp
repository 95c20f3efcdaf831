#include "ui/controls/FaceFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Text in the given font, drawn as the controls draw it.
QImage Drawn(const QFont& font) {
    QImage image(420, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(2, 28, QStringLiteral("再起動するWiFiのSSID：パスワード Wi-Fi ●"));
    return image;
}

// Each face name the windows use comes out as the family Qt's own search for that
// name lands on, and text drawn in it is pixel for pixel what the face name gave:
// resolving the names once saves the search and changes nothing on the screen.
TEST(FaceFonts, ResolvedFaceIsWhereQtsSearchForTheNameEnds) {
    InstallFaceSubstitutes();
    const struct {
        const char* face;
        int pixels;
        QFont::Weight weight;
    } cases[] = {
        {"MS Sans Serif", 13, QFont::Normal},
        {"MS UI Gothic", 16, QFont::Normal},
        {"メイリオ", 12, QFont::Medium},
        {"MS Shell Dlg", 11, QFont::Normal},
    };
    for (const auto& c : cases) {
        const QString face = QString::fromUtf8(c.face);
        SCOPED_TRACE(c.face);
        const QString resolved = ResolvedFace(face);
        EXPECT_TRUE(QFontDatabase::families().contains(resolved)) << resolved.toStdString();
        for (const bool smooth : {false, true}) {
            QFont byName(face);
            QFont byFamily(resolved);
            for (QFont* font : {&byName, &byFamily}) {
                font->setPixelSize(c.pixels);
                font->setWeight(c.weight);
                if (!smooth)
                    font->setStyleStrategy(QFont::NoAntialias);
            }
            EXPECT_EQ(QFontInfo(byFamily).family(), QFontInfo(byName).family());
            EXPECT_TRUE(Drawn(byFamily) == Drawn(byName)) << (smooth ? "smoothed" : "not smoothed");
        }
    }
}

TEST(FaceFonts, OtherNamesAreLeftAsTheyAre) {
    EXPECT_EQ(ResolvedFace(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(ResolvedFace(QStringLiteral("Sans Serif")), QStringLiteral("Sans Serif"));
}

// The size search asks for the face's resolved family, and finds the largest em
// whose cell fits.
TEST(FaceFonts, FaceFontIsTheResolvedFamilyAtTheLargestFittingSize) {
    const QFont font = FaceFont(QStringLiteral("MS UI Gothic"), 13);
    EXPECT_EQ(font.family(), ResolvedFace(QStringLiteral("MS UI Gothic")));
    EXPECT_LE(QFontMetrics(font).height(), 13);
    QFont larger = font;
    larger.setPixelSize(font.pixelSize() + 1);
    EXPECT_GT(QFontMetrics(larger).height(), 13);
}

} // namespace
