#include "ui/controls/CXPButton.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr QSize kButtonSize(200, 50); // face (2, 2)-(198, 48), 46 rows
const QColor kHotLeft(250, 196, 88), kHotTop(252, 210, 121), kHotRight(251, 202, 106),
    kHotBottom(229, 151, 0);
const QColor kFocusLeft(153, 198, 252), kFocusTop(162, 201, 255), kFocusRight(162, 189, 252),
    kFocusBottom(162, 201, 255);

QImage Draw(CXPButton& button, CXPButton::ItemState state, QSize size = kButtonSize) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    button.DrawItem(painter, QRect(QPoint(0, 0), size), state);
    return image;
}

// The bounding box of the caption's pixels of one kind, inside the outline.
QRect InkBox(const QImage& image, const std::function<bool(QColor)>& isInk) {
    QRect box;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (isInk(image.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool IsBlack(QColor c) {
    return c == QColor(0, 0, 0);
}

// A button in a window, so that the pointer can enter and leave it.
struct ShownButton {
    QWidget window;
    CXPButton* button;
    explicit ShownButton(const QString& caption = QString()) {
        window.resize(300, 120);
        button = new CXPButton(caption, &window);
        button->setGeometry(QRect(QPoint(50, 30), kButtonSize));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The first focusable child takes the focus when the window shows; start idle.
        button->clearFocus();
    }
    void Hover() {
        QTest::mouseMove(button, QPoint(100, 25));
        QTest::mouseMove(button, QPoint(101, 25));
        QTRY_VERIFY(button->IsHovered());
    }
    void Leave() { QTest::mouseMove(&window, QPoint(10, 10)); }
    QImage Grab() { return button->grab().toImage(); }
};

} // namespace

TEST(CXPButtonGradient, FourSetsFadeFromWhiteToTheirLastEntry) {
    struct Case {
        bool hovered, highlighted;
        QColor at30, last;
    };
    const Case cases[] = {
        {false, false, QColor(245, 245, 249), QColor(234, 234, 243)},
        {false, true, QColor(245, 245, 248), QColor(234, 234, 240)},
        {true, false, QColor(248, 248, 249), QColor(240, 240, 243)},
        {true, true, QColor(248, 248, 245), QColor(240, 240, 234)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hovered " << c.hovered << " highlighted " << c.highlighted);
        const CXPButton::GradientTable table = CXPButton::BuildGradient(c.hovered, c.highlighted);
        EXPECT_EQ(table[0], QColor(255, 255, 255));
        EXPECT_EQ(table[30], c.at30);
        EXPECT_EQ(table[63], c.last);
    }
}

TEST(CXPButtonGradient, RowsCoverTheFaceExactlyAndShortFacesPaintNone) {
    // Face rows run from 2 to height - 3; row y takes entry 63 * y / (height - 4),
    // capped at the table's last entry.
    const CXPButton::GradientTable plain = CXPButton::BuildGradient(false, false);
    struct Case {
        int height;
        std::vector<std::pair<int, int>> rowEntry; // face row, expected entry
    };
    const Case cases[] = {
        {50, {{2, 2}, {20, 27}, {45, 61}, {47, 63}}},
        {30, {{2, 4}, {13, 31}, {25, 61}, {27, 63}}},
        {20, {{2, 7}, {15, 59}, {16, 63}, {17, 63}}},
    };
    CXPButton button;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height);
        const QImage image = Draw(button, {}, QSize(120, c.height));
        for (const auto& [row, entry] : c.rowEntry)
            EXPECT_EQ(image.pixelColor(60, row), plain[entry]) << "row " << row;
        // The white band between the outline and the face stays white.
        EXPECT_EQ(image.pixelColor(60, 1), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(60, c.height - 2), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(1, c.height / 2), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(118, c.height / 2), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(2, c.height / 2),
                  plain[CXPButton::GradientIndex(c.height / 2, c.height - 4)]);
        EXPECT_EQ(image.pixelColor(117, c.height / 2),
                  plain[CXPButton::GradientIndex(c.height / 2, c.height - 4)]);
    }
    // Four pixels high: the face has no height and no row is painted.
    const QImage flat = Draw(button, {}, QSize(120, 4));
    for (int y = 1; y < 3; ++y)
        EXPECT_EQ(flat.pixelColor(60, y), QColor(Qt::white)) << "row " << y;
}

TEST(CXPButtonGradient, PressedFocusedAndDefaultUseTheHighlightedSet) {
    CXPButton button;
    const CXPButton::GradientTable plain = CXPButton::BuildGradient(false, false);
    const CXPButton::GradientTable highlighted = CXPButton::BuildGradient(false, true);
    const int row = 40;
    const int entry = CXPButton::GradientIndex(row, 46);
    ASSERT_NE(plain[entry], highlighted[entry]);

    EXPECT_EQ(Draw(button, {}).pixelColor(100, row), plain[entry]);
    EXPECT_EQ(Draw(button, {.selected = true}).pixelColor(100, row), highlighted[entry]);
    EXPECT_EQ(Draw(button, {.isDefault = true}).pixelColor(100, row), highlighted[entry]);
    EXPECT_EQ(Draw(button, {.focus = true}).pixelColor(100, row), highlighted[entry]);
    EXPECT_EQ(Draw(button, {.disabled = true}).pixelColor(100, row), plain[entry]);
}

TEST(CXPButtonLook, OutlineIsBlackWithRoundedCornersOnTheBackground) {
    CXPButton button;
    QPalette palette = button.palette();
    palette.setColor(QPalette::Window, QColor(175, 199, 223));
    button.setPalette(palette);
    const QImage image = Draw(button, {});
    const int w = kButtonSize.width(), h = kButtonSize.height();
    for (QPoint p : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::black)) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(1, 1)})
        EXPECT_EQ(image.pixelColor(p), QColor(175, 199, 223)) << p.x() << "," << p.y();
    // Inside the rounded corner, the face is white.
    EXPECT_EQ(image.pixelColor(3, 2), QColor(Qt::white));
}

TEST(CXPButtonLook, EdgeLinesFollowHoverBeforeFocus) {
    ShownButton shown;
    const int l = 2, t = 2, r = 198, b = 48, midX = 100, midY = 25;
    auto edges = [&](const QImage& image) {
        return std::vector<QColor>{image.pixelColor(l, midY), image.pixelColor(midX, t),
                                   image.pixelColor(r - 1, midY), image.pixelColor(midX, b)};
    };
    // Idle: no edge lines; the white band shows at the bottom line's row.
    EXPECT_EQ(edges(shown.Grab())[3], QColor(Qt::white));
    EXPECT_EQ(edges(Draw(*shown.button, {.focus = true})),
              (std::vector<QColor>{kFocusLeft, kFocusTop, kFocusRight, kFocusBottom}));

    shown.Hover();
    const std::vector<QColor> hot{kHotLeft, kHotTop, kHotRight, kHotBottom};
    EXPECT_EQ(edges(shown.Grab()), hot);
    EXPECT_EQ(edges(Draw(*shown.button, {.focus = true})), hot);
    // Hovered and highlighted: blue fades fastest.
    EXPECT_EQ(Draw(*shown.button, {.focus = true}).pixelColor(midX, 45),
              CXPButton::BuildGradient(true, true)[CXPButton::GradientIndex(45, 46)]);

    shown.Leave();
    QTRY_VERIFY(!shown.button->IsHovered());
    EXPECT_FALSE(shown.button->IsTrackPending());
    EXPECT_EQ(edges(shown.Grab())[3], QColor(Qt::white));
    EXPECT_EQ(edges(Draw(*shown.button, {.focus = true}))[0], kFocusLeft);
}

TEST(CXPButtonLook, RealFocusDrawsTheBlueEdges) {
    ShownButton shown;
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    shown.button->setFocus();
    QTRY_VERIFY(shown.button->hasFocus());
    EXPECT_EQ(shown.Grab().pixelColor(2, 25), kFocusLeft);
}

TEST(CXPButtonCaption, CentredAndOnePixelRightAndDownWhilePressed) {
    ShownButton shown(QStringLiteral("WI-Fi 再起動"));
    const QRect idle = InkBox(shown.Grab(), IsBlack);
    ASSERT_FALSE(idle.isEmpty());
    // Centred on the face within the font's bearings.
    EXPECT_NEAR(idle.center().x(), 100, 3);
    EXPECT_NEAR(idle.center().y(), 25, 4);

    QTest::mousePress(shown.button, Qt::LeftButton, {}, QPoint(100, 25));
    ASSERT_TRUE(shown.button->isDown());
    const QImage pressedImage = shown.Grab();
    EXPECT_EQ(InkBox(pressedImage, IsBlack), idle.translated(1, 1));
    // Pressed without a pause of the pointer first: highlighted, not hovered.
    EXPECT_EQ(pressedImage.pixelColor(100, 40),
              CXPButton::BuildGradient(false, true)[CXPButton::GradientIndex(40, 46)]);

    QTest::mouseRelease(shown.button, Qt::LeftButton, {}, QPoint(100, 25));
    EXPECT_EQ(InkBox(shown.Grab(), IsBlack), idle);
}

TEST(CXPButtonCaption, DisabledCaptionIsEmbossedAndTakesTheMnemonic) {
    CXPButton button(QStringLiteral("&Restart"));
    const QColor light = button.palette().color(QPalette::Disabled, QPalette::Light);
    const QColor dark = button.palette().color(QPalette::Disabled, QPalette::Dark);
    const QImage enabled = Draw(button, {});
    const QImage disabled = Draw(button, {.disabled = true});

    const QRect darkBox = InkBox(disabled, [&](QColor c) { return c == dark; });
    const QRect lightBox = InkBox(disabled, [&](QColor c) { return c == light; });
    EXPECT_TRUE(InkBox(disabled, IsBlack).isEmpty());
    ASSERT_FALSE(darkBox.isEmpty());
    // The light copy lies one pixel down and right, showing below and right of the text.
    EXPECT_EQ(lightBox.bottomRight(), darkBox.bottomRight() + QPoint(1, 1));

    // The enabled caption shows "&" literally, so its ink reaches further right;
    // the disabled one underlines the mnemonic letter instead, below the glyphs.
    const QRect enabledBox = InkBox(enabled, IsBlack);
    EXPECT_NEAR(enabledBox.left(), darkBox.left(), 2);
    EXPECT_GT(enabledBox.right(), darkBox.right() + 3);
    EXPECT_GT(darkBox.bottom(), enabledBox.bottom());
}

TEST(CXPButtonCaption, EmptyCaptionDrawsNoText) {
    CXPButton button;
    EXPECT_TRUE(InkBox(Draw(button, {}), IsBlack).isEmpty());
    button.setText(QStringLiteral("Go"));
    EXPECT_FALSE(InkBox(Draw(button, {}), IsBlack).isEmpty());
}
