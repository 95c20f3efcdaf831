#include "ui/dialogs/MsgDlg.h"
#include "ui/controls/FaceFonts.h"
#include "ui/kits/xpstyle/XPStyleButtonST.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct LookupCase {
    const char* name;
    NetworkLists lists;
    std::string ssid;
    std::string expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << c.name;
}

class DetailsLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DetailsLookup, FindsTheRightRecord) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(CMsgDlg::FindDetails(c.lists, c.ssid), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DetailsLookup,
    ::testing::Values(
        LookupCase{"OneListOneMatch",
                   {{{"Cafe", "cafe details"}, {"Home", "home details"}}},
                   "Home",
                   "home details"},
        LookupCase{
            "LaterListWins", {{{"Home", "first wlan"}}, {{"Home", "second wlan"}}}, "Home", "second wlan"},
        LookupCase{"LaterListWithoutMatchKeepsEarlier",
                   {{{"Home", "first wlan"}}, {{"Cafe", "x"}}},
                   "Home",
                   "first wlan"},
        LookupCase{"FirstMatchWithinAList", {{{"Home", "first"}, {"Home", "second"}}}, "Home", "first"},
        LookupCase{"LetterCaseCounts", {{{"Home", "home details"}}}, "home", ""},
        LookupCase{"PrefixIsNoMatch", {{{"Home2", "other"}}}, "Home", ""},
        LookupCase{"NoLists", {}, "Home", ""}, LookupCase{"EmptyLists", {{}, {}}, "Home", ""},
        LookupCase{
            "EmbeddedZeroByteCounts", {{{std::string("Ho\0me", 5), "odd"}, {"Ho", "plain"}}}, "Ho", "plain"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// Runs the dialog modally and lets `action` act on it once it is shown. A guard
// ends a dialog that ignored the action with -1, so a fault fails instead of hanging.
int RunModal(CMsgDlg& dialog, const std::function<void(CMsgDlg&)>& action) {
    QTimer::singleShot(0, &dialog, [&] { action(dialog); });
    QTimer::singleShot(5000, &dialog, [&] {
        if (dialog.isVisible())
            dialog.done(-1);
    });
    return dialog.DoModal();
}

CXPStyleButtonST* Button(CMsgDlg& dialog, int id) {
    return dialog.findChild<CXPStyleButtonST*>(QString::number(id));
}

QLabel* MessageLabel(CMsgDlg& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("1011"));
}

const NetworkLists kLists{{{"Home", "SSID: Home\nSignal: 80\n"}}, {{"Cafe", "SSID: Cafe\n"}}};

struct AnswerCase {
    const char* name;
    std::function<void(CMsgDlg&)> action;
    int expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(DialogAnswer, AnswersAsExpected) {
    CMsgDlg dialog("Home", kLists, nullptr);
    EXPECT_EQ(RunModal(dialog, GetParam().action), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DialogAnswer,
    ::testing::Values(
        AnswerCase{"OkButton",
                   [](CMsgDlg& d) { QTest::mouseClick(Button(d, CMsgDlg::IDOK), Qt::LeftButton); },
                   CMsgDlg::IDOK},
        AnswerCase{"CancelButton",
                   [](CMsgDlg& d) { QTest::mouseClick(Button(d, CMsgDlg::IDCANCEL), Qt::LeftButton); },
                   CMsgDlg::IDCANCEL},
        AnswerCase{"Escape", [](CMsgDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, CMsgDlg::IDCANCEL},
        AnswerCase{"CloseBox", [](CMsgDlg& d) { d.close(); }, CMsgDlg::IDCANCEL},
        // Enter presses the focused button; with the focus where the dialog puts it, Cancel.
        AnswerCase{"EnterOnOk", [](CMsgDlg& d) { QTest::keyClick(Button(d, CMsgDlg::IDOK), Qt::Key_Return); },
                   CMsgDlg::IDOK},
        AnswerCase{"EnterAtStart",
                   [](CMsgDlg& d) {
                       QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d,
                                       Qt::Key_Return);
                   },
                   CMsgDlg::IDCANCEL},
        AnswerCase{"SpaceOnOk", [](CMsgDlg& d) { QTest::keyClick(Button(d, CMsgDlg::IDOK), Qt::Key_Space); },
                   CMsgDlg::IDOK}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Acts on the confirmation that Confirm runs, once it is up. A guard ends that
// dialog with -1 after 5 s, so a dialog that ignores the action fails the test
// instead of hanging it.
void WhenConfirmationIsUp(const std::function<void(CMsgDlg&)>& action) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto* dialog = qobject_cast<CMsgDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(5000, dialog, [dialog] { dialog->done(-1); });
        action(*dialog);
    });
    poll->start(10);
}

TEST(MsgDlg, ConfirmIsTrueOnlyForOk) {
    QWidget owner;
    WhenConfirmationIsUp(
        [](CMsgDlg& dialog) { QTest::mouseClick(Button(dialog, CMsgDlg::IDOK), Qt::LeftButton); });
    EXPECT_TRUE(CMsgDlg::Confirm(&owner, kLists, "Cafe"));
    WhenConfirmationIsUp([](CMsgDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(CMsgDlg::Confirm(&owner, kLists, "Cafe"));
}

TEST(MsgDlg, SetsUpTemplateFontAndDetails) {
    CMsgDlg dialog("Home", kLists, nullptr);
    RunModal(dialog, [](CMsgDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("WiFiの再起動を試みますか？"));
        // 6 x 13 pixels per 4 x 8 dialog units.
        EXPECT_EQ(d.size(), QSize(474, 328));
        EXPECT_EQ(Button(d, CMsgDlg::IDOK)->geometry(), QRect(114, 276, 120, 41));
        EXPECT_EQ(Button(d, CMsgDlg::IDCANCEL)->geometry(), QRect(240, 276, 120, 41));
        EXPECT_EQ(MessageLabel(d)->geometry(), QRect(11, 11, 453, 244));
        EXPECT_EQ(Button(d, CMsgDlg::IDCANCEL)->text(), QStringLiteral("キャンセル"));
        EXPECT_TRUE(Button(d, CMsgDlg::IDCANCEL)->isDefault());
        EXPECT_FALSE(Button(d, CMsgDlg::IDOK)->isDefault());
        // Cancel, the default button, starts with the focus.
        EXPECT_EQ(d.focusWidget(), Button(d, CMsgDlg::IDCANCEL));

        const QLabel* label = MessageLabel(d);
        EXPECT_EQ(label->text(), QStringLiteral("SSID: Home\nSignal: 80\n"));
        EXPECT_EQ(label->font().family(), ResolvedFace(QStringLiteral("メイリオ")));
        // 15 pixels of cell height: the largest em whose ascent plus descent fits.
        QFont larger = label->font();
        larger.setPixelSize(larger.pixelSize() + 1);
        EXPECT_LE(QFontMetrics(label->font()).height(), 15);
        EXPECT_GT(QFontMetrics(larger).height(), 15);
        EXPECT_EQ(label->font().weight(), QFont::Medium);
        // The Windows face resolves to an installed Japanese font.
        EXPECT_TRUE(QFontInfo(label->font()).family().contains(QStringLiteral("CJK")))
            << QFontInfo(label->font()).family().toStdString();

        // The pointer-over background is the button face lightened by 30 per channel.
        const QColor face = Button(d, CMsgDlg::IDOK)->palette().color(QPalette::Button);
        EXPECT_EQ(Button(d, CMsgDlg::IDOK)->GetColor(CXPStyleButtonST::BTNST_COLOR_BK_IN),
                  CXPStyleButtonST::OffsetRgb(face, 30));
        d.reject();
    });
}

TEST(MsgDlg, UnknownSsidLeavesTheLabelEmptyAndMarkupIsShownAsText) {
    const NetworkLists lists{{{"<b>x</b>", "<b>bold?</b>"}}};
    CMsgDlg unknown("Nowhere", lists, nullptr);
    RunModal(unknown, [](CMsgDlg& d) {
        EXPECT_TRUE(MessageLabel(d)->text().isEmpty());
        d.reject();
    });
    EXPECT_TRUE(unknown.details().empty());

    CMsgDlg markup("<b>x</b>", lists, nullptr);
    RunModal(markup, [](CMsgDlg& d) {
        EXPECT_EQ(MessageLabel(d)->textFormat(), Qt::PlainText);
        EXPECT_EQ(MessageLabel(d)->text(), QStringLiteral("<b>bold?</b>"));
        d.reject();
    });
}

// What the restart will ask of the user (an administrator's password) stands above
// the network's details; the details themselves stay as they were.
TEST(MsgDlg, ANoteStandsAboveTheDetails) {
    CMsgDlg dialog("Home", kLists, nullptr);
    dialog.SetNote("管理者のパスワードが必要です。");
    RunModal(dialog, [](CMsgDlg& d) {
        EXPECT_EQ(MessageLabel(d)->text(),
                  QStringLiteral("管理者のパスワードが必要です。\n\nSSID: Home\nSignal: 80\n"));
        d.reject();
    });
    EXPECT_EQ(dialog.details(), "SSID: Home\nSignal: 80\n");
}

// Pixels of a strong hue: the icons' rounded squares; the rest of a button is grey.
int CountPixels(CXPStyleButtonST* button, bool (*hue)(const QColor&)) {
    const QImage image = button->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += hue(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

bool Green(const QColor& c) {
    return c.green() > c.red() + 60 && c.green() > c.blue() + 60;
}
bool Red(const QColor& c) {
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

void PointerEnters(QWidget* widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &enter);
}

TEST(MsgDlg, OkShowsTheGreenIconAndCancelTheRedOneUnderThePointer) {
    CMsgDlg dialog("Home", kLists, nullptr);
    RunModal(dialog, [](CMsgDlg& d) {
        CXPStyleButtonST* ok = Button(d, CMsgDlg::IDOK);
        CXPStyleButtonST* cancel = Button(d, CMsgDlg::IDCANCEL);
        // Grey copies while the pointer is elsewhere.
        EXPECT_EQ(CountPixels(ok, Green), 0);
        EXPECT_EQ(CountPixels(cancel, Red), 0);
        PointerEnters(ok);
        PointerEnters(cancel);
        EXPECT_GT(CountPixels(ok, Green), 400);
        EXPECT_EQ(CountPixels(ok, Red), 0);
        EXPECT_GT(CountPixels(cancel, Red), 400);
        EXPECT_EQ(CountPixels(cancel, Green), 0);
        d.reject();
    });
}

TEST(MsgDlg, ButtonIconsComeFromTheResources) {
    for (int id : {301, 302}) {
        const QPixmap icon(QStringLiteral(":/dialogs/icon%1.png").arg(id));
        EXPECT_EQ(icon.size(), QSize(32, 32)) << id;
    }
}

} // namespace
