#include "ui/kits/CHyperLink.h"

#include <QDesktopServices>
#include <QImage>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace {

// Takes the URLs of one scheme in place of the desktop's handler.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

const QColor kSkin(175, 199, 223);

struct ShownLink : testing::Test {
    QWidget window;
    CHyperLink* link = new CHyperLink(QStringLiteral("tolvane@example.org"), &window);
    UrlCatcher catcher;
    QStringList warnings;

    void SetUp() override {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kSkin);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(300, 80);
        QFont font = link->font();
        font.setPixelSize(16);
        font.setStyleStrategy(QFont::NoAntialias);
        link->setFont(font);
        link->setGeometry(10, 20, 250, 24);
        link->SetWarningBox([this](CHyperLink&, const QString& url) { warnings << url; });
        QDesktopServices::setUrlHandler(QStringLiteral("tolvane-test"), &catcher, "Open");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("tolvane-test")); }

    // The colours the link shows: its text colour on the window's own background.
    std::set<QRgb> Colours() {
        const QImage image = window.grab(link->geometry()).toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y) | 0xff000000u);
        return colours;
    }
    void Click() { QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, 10)); }
};

} // namespace

TEST_F(ShownLink, ColoursFollowVisitedAndPointer) {
    link->SetURL(QStringLiteral("tolvane-test://home"));
    EXPECT_EQ(Colours(), (std::set<QRgb>{kSkin.rgb(), CHyperLink::kLinkColour.rgb()}));
    EXPECT_EQ(link->toolTip(), QStringLiteral("tolvane-test://home"));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseMove(link, QPoint(10, 10));
    ASSERT_TRUE(link->IsHovered());
    EXPECT_EQ(Colours(), (std::set<QRgb>{kSkin.rgb(), CHyperLink::kHoverColour.rgb()}));

    Click();
    QTest::mouseMove(&window, QPoint(5, 70));
    ASSERT_FALSE(link->IsHovered());
    EXPECT_TRUE(link->GetVisited());
    EXPECT_EQ(Colours(), (std::set<QRgb>{kSkin.rgb(), CHyperLink::kVisitedColour.rgb()}));
}

TEST_F(ShownLink, UnderlineModes) {
    const auto underlined = [&] { return link->font().underline(); };
    EXPECT_FALSE(underlined()); // underlined only under the pointer until told otherwise
    QTest::mouseMove(link, QPoint(10, 10));
    EXPECT_TRUE(underlined());
    QTest::mouseMove(&window, QPoint(5, 70));
    link->SetUnderline(CHyperLink::Underline::Always);
    EXPECT_TRUE(underlined());
    link->SetUnderline(CHyperLink::Underline::Never);
    QTest::mouseMove(link, QPoint(10, 10));
    EXPECT_FALSE(underlined());
}

TEST_F(ShownLink, ClickOpensTheUrlThroughTheDesktop) {
    link->SetURL(QStringLiteral("tolvane-test://mail?to=tolvane@example.org"));
    Click();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.front(), QUrl(QStringLiteral("tolvane-test://mail?to=tolvane@example.org")));
    EXPECT_TRUE(warnings.isEmpty());
    // A press that ends away from the link is no click.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(10, 60));
    EXPECT_EQ(catcher.urls.size(), 1);
}

TEST_F(ShownLink, FailureToOpenShowsTheWarningBox) {
    link->SetURL(QString()); // nothing the desktop can open
    Click();
    EXPECT_EQ(warnings, QStringList{QString()});
    EXPECT_FALSE(link->GetVisited());
    EXPECT_TRUE(catcher.urls.isEmpty());
}

TEST(CHyperLink, EmptyLabelShowsItsUrl) {
    CHyperLink link;
    link.SetURL(QStringLiteral("https://tolvane.example.org/"));
    EXPECT_EQ(link.text(), QStringLiteral("https://tolvane.example.org/"));
    CHyperLink titled(QStringLiteral("Home"));
    titled.SetURL(QStringLiteral("https://tolvane.example.org/"));
    EXPECT_EQ(titled.text(), QStringLiteral("Home"));
}

#include "CHyperLinkTest.moc"
