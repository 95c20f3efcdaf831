// The main window started for real: its inventory runs against the simulated
// NetworkManager on a private bus (or against no NetworkManager at all), and its
// modal boxes are replaced so that nothing blocks.
#include "store/PasswordStore.h"
#include "tests/sim/SimulatedWifi.h"
#include "ui/controls/FaceFonts.h"
#include "ui/dialogs/TolvaneDlg.h"
#include "ui/picker/CComboListCtrlExt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

#ifdef TOLVANE_WITHOUT_NETWORK_MANAGER
constexpr bool kWithNetworkManager = false;
#else
constexpr bool kWithNetworkManager = true;
#endif

class TestableDlg : public CTolvaneDlg {
public:
    using CTolvaneDlg::OnInitDialog;
    using CTolvaneDlg::PlacedWithin;

    void ShowWlanErrorBox(const std::string& text) override { wlanErrors.push_back(text); }
    bool ConfirmRestart(const std::string& ssid) override {
        confirmations.push_back(ssid);
        return false;
    }
    void ShowInformation(const std::string& text, const std::string&) override { messages.push_back(text); }
    void ShowWarning(const std::string& text, const std::string&) override { warnings.push_back(text); }

    CListComboBox& Picker() { return m_ssidPicker; }
    CComboListCtrlExt& DropList() { return *m_pPickerList; }
    CEditFlat& Password() { return m_passwordEdit; }
    CColorStatic& Title() { return m_titleLabel; }
    CColorStatic& SsidLabel() { return m_ssidLabel; }
    CXPButton& RestartButton() { return m_restartButton; }
    CButtonST& CloseButton() { return m_closeButton; }

    std::vector<std::string> wlanErrors;
    std::vector<std::string> confirmations;
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<TestableDlg>();
        m_window->OnInitDialog();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override { m_window.reset(); }

    std::unique_ptr<TestableDlg> m_window;
};

} // namespace

TEST_F(MainWindow, SetUpGivesTheControlsTheirLook) {
    TestableDlg& window = *m_window;
    EXPECT_EQ(window.size(), QSize(567, 274));
    EXPECT_EQ(window.mask(), QRegion(0, 0, 568, 278));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.Password().echoMode(), QLineEdit::Password);

    EXPECT_EQ(window.Title().TextColor(), QColor(0, 0, 255));
    EXPECT_EQ(window.Title().BackColor(), QColor(175, 199, 223));
    EXPECT_EQ(window.SsidLabel().BackColor(), QColor(175, 199, 223));
    // "MS UI Gothic", as the installed family that name comes out as.
    EXPECT_EQ(window.Title().font().family(), ResolvedFace(QStringLiteral("MS UI Gothic")));

    CComboListCtrlExt& list = window.DropList();
    EXPECT_EQ(list.GetBkColor(), QColor(175, 199, 223));
    EXPECT_EQ(list.GetTextColor(), QColor(0, 0, 127));
    const struct {
        const char* heading;
        int width;
    } columns[] = {
        {"SSID", 200}, {"BSS Network type", 110}, {"Signal", 50}, {"Security", 50}, {"Auth Algorithm", 100}};
    ASSERT_EQ(list.header()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.model()->headerData(i, Qt::Horizontal).toString(),
                  QString::fromLatin1(columns[i].heading));
        EXPECT_EQ(list.header()->sectionSize(i), columns[i].width);
    }
}

TEST_F(MainWindow, StartUpListsTheNetworksAndRecallsTheFirstOnesPassword) {
    TestableDlg& window = *m_window;
    if (!kWithNetworkManager) {
        ASSERT_EQ(window.wlanErrors.size(), 1u);
        EXPECT_EQ(window.wlanErrors[0], "WlanOpenHandle failed with error: 1062\n");
        EXPECT_EQ(window.Title().text(), QStringLiteral("スタティック"));
        EXPECT_EQ(window.DropList().GetItemCount(), 0);
        EXPECT_EQ(window.Picker().currentText(), QString());
        return;
    }
    EXPECT_TRUE(window.wlanErrors.empty());
    EXPECT_EQ(window.Title().text(), QStringLiteral("iwlwifi (wlan0)"));
    const int rows = window.DropList().GetItemCount();
    ASSERT_GT(rows, 0);
    ASSERT_EQ(window.networkLists().size(), 1u);
    // Every network has a record; only those with an SSID have a row.
    int named = 0;
    for (const NetworkRecord& record : window.networkLists()[0])
        named += record.ssid.empty() ? 0 : 1;
    EXPECT_EQ(named, rows);
    EXPECT_GT(window.networkLists()[0].size(), static_cast<size_t>(rows)) << "the hidden network has no row";
    EXPECT_EQ(window.DropList().GetItemText(0, 0), QStringLiteral("Home"));
    EXPECT_EQ(window.Picker().currentText(), QStringLiteral("Home"));
    // Saved by the test's main before the window started.
    EXPECT_EQ(window.Password().text(), QStringLiteral("saved for home"));
    EXPECT_TRUE(window.Picker().hasFocus() || window.Picker().isAncestorOf(QApplication::focusWidget()));
}

TEST_F(MainWindow, EscapeAndEnterNeverActOnTheWindow) {
    TestableDlg& window = *m_window;
    window.Password().setFocus();
    QTest::keyClick(&window.Password(), Qt::Key_Escape);
    QTest::keyClick(&window.Password(), Qt::Key_Return);
    window.RestartButton().setFocus();
    QTest::keyClick(&window.RestartButton(), Qt::Key_Enter);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.confirmations.empty());
    // Space on the focused restart button is a real press: it asks for confirmation
    // (without NetworkManager the picker is empty, and the empty SSID is refused).
    QTest::keyClick(&window.RestartButton(), Qt::Key_Space);
    EXPECT_EQ(window.confirmations.size(), kWithNetworkManager ? 1u : 0u);
    EXPECT_EQ(window.warnings.size(), kWithNetworkManager ? 0u : 1u);
    EXPECT_TRUE(window.messages.empty()) << "Cancel must not run the restart";
}

// The template gives the tab stops; how a click treats the focus stays each
// control's own. A press on the picker's drop button must not focus the picker,
// whose focus loss would recall a password over the one being typed.
TEST_F(MainWindow, TabStopsKeepEachControlsOwnClickFocus) {
    TestableDlg& window = *m_window;
    EXPECT_EQ(window.Picker().focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(window.Password().focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(window.RestartButton().focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(window.CloseButton().focusPolicy() & Qt::TabFocus); // no tab stop

    window.Password().setFocus();
    window.Password().setText(QStringLiteral("typed"));
    QTest::mouseClick(&window.Picker(), Qt::LeftButton, {},
                      QPoint(window.Picker().width() - 8, window.Picker().height() / 2));
    EXPECT_FALSE(window.Picker().hasFocus());
    EXPECT_EQ(window.Password().text(), QStringLiteral("typed"));
    window.DropList().hide();
}

struct RefusalCase {
    const char* name;
    QString ssid;
    QString key;
    const char* says; // a piece of the message; null when the restart may go ahead
};

// What cannot work is refused before anything runs, in a short message; the typed
// SSID and key stay. The default networks: Home WPA2, OldRouter WEP, CafeFree open,
// CorpNet 802.1X.
TEST_F(MainWindow, RefusesWhatCannotWorkBeforeAnythingRuns) {
    if (!kWithNetworkManager)
        GTEST_SKIP() << "the networks' security comes from NetworkManager";
    TestableDlg& window = *m_window;
    const RefusalCase cases[] = {
        {"empty SSID", QString(), QStringLiteral("password1"), "SSIDが入力されていません"},
        {"33-byte SSID", QString(33, QLatin1Char('s')), QStringLiteral("password1"), "32バイトまで"},
        {"eleven 3-byte characters", QString(11, QChar(0x30DB)), QString(), "32バイトまで"},
        {"WPA key too short", QStringLiteral("Home"), QStringLiteral("short"), "（WPA）"},
        {"WPA key too long", QStringLiteral("Home"), QString(200, QLatin1Char('k')), "（WPA）"},
        {"WPA without a key", QStringLiteral("Home"), QString(), "（WPA）"},
        {"WEP key of 6", QStringLiteral("OldRouter"), QStringLiteral("abcdef"), "（WEP）"},
        {"key for an open network", QStringLiteral("CafeFree"), QStringLiteral("anything"),
         "パスワードを使いません"},
        {"key for 802.1X", QStringLiteral("CorpNet"), QStringLiteral("password1"), "（802.1X）"},
        {"WPA key of 8", QStringLiteral("Home"), QStringLiteral("eight888"), nullptr},
        {"64 hexadecimal digits", QStringLiteral("Home"), QString(64, QLatin1Char('a')), nullptr},
        {"WEP key of 13", QStringLiteral("OldRouter"), QStringLiteral("thirteen-char"), nullptr},
        {"open network, no key", QStringLiteral("CafeFree"), QString(), nullptr},
        {"SSID not listed: only its length counts", QStringLiteral("Elsewhere"), QStringLiteral("x"),
         nullptr},
        {"32-byte SSID", QString(32, QLatin1Char('s')), QStringLiteral("x"), nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        window.warnings.clear();
        window.confirmations.clear();
        window.Picker().setEditText(c.ssid);
        window.Password().setText(c.key);
        window.OnBnClickedRestart();
        if (c.says) {
            ASSERT_EQ(window.warnings.size(), 1u);
            EXPECT_NE(window.warnings[0].find(c.says), std::string::npos) << window.warnings[0];
            EXPECT_TRUE(window.confirmations.empty());
        } else {
            EXPECT_TRUE(window.warnings.empty()) << (window.warnings.empty() ? "" : window.warnings[0]);
            EXPECT_EQ(window.confirmations.size(), 1u); // confirmation declined: nothing runs
        }
        EXPECT_EQ(window.Picker().currentText(), c.ssid);
        EXPECT_EQ(window.Password().text(), c.key);
    }
}

// A box's text wraps within the screen, even one long run without spaces.
TEST_F(MainWindow, MessageBoxesWrapLongTextWithinTheScreen) {
    TestableDlg& window = *m_window;
    const QString longRun(300, QLatin1Char('W'));
    int width = 0;
    QTimer poll; // the box runs its own loop: looked at and closed from inside it
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box == &window)
            return;
        width = box->frameGeometry().width();
        box->close();
    });
    poll.start(10);
    window.CTolvaneDlg::ShowWarning(("「" + longRun + "」に接続できませんでした。").toStdString(),
                                    "Wi-Fi再起動");
    ASSERT_GT(width, 0);
    EXPECT_LE(width, window.screen()->availableGeometry().width());
}

// The window starts centred in the screen's available area, never beyond its edges;
// one larger than the area starts at its top-left corner.
TEST(MainWindowPlacement, CentredWithinTheAvailableArea) {
    const struct {
        const char* name;
        QRect area;
        QSize window;
        QPoint expected;
    } cases[] = {
        {"fits", QRect(0, 0, 1024, 768), QSize(568, 278), QPoint(228, 245)},
        {"panel at the top", QRect(0, 30, 1024, 738), QSize(568, 278), QPoint(228, 260)},
        {"scale factor 2 on 1024 x 768", QRect(0, 0, 512, 384), QSize(568, 278), QPoint(0, 53)},
        {"taller than the area", QRect(0, 24, 800, 200), QSize(568, 278), QPoint(116, 24)},
        {"second screen to the right", QRect(1024, 0, 400, 300), QSize(568, 278), QPoint(1024, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestableDlg::PlacedWithin(QRect(QPoint(), c.window), c.area), QRect(c.expected, c.window));
    }
}

TEST_F(MainWindow, BothClosePathsReleaseTheListsAndEndWithCancel) {
    for (const bool throughWindowManager : {false, true}) {
        SCOPED_TRACE(throughWindowManager ? "window manager" : "close button");
        SetUp();
        TestableDlg& window = *m_window;
        if (throughWindowManager)
            window.close();
        else
            QTest::mouseClick(&window.CloseButton(), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), 2);
        EXPECT_TRUE(window.networkLists().empty());
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    CSimulatedWifi wifi;
    if (kWithNetworkManager) {
        if (!wifi.Start(QStringLiteral("default")))
            return 2;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", wifi.Address().toUtf8());
    } else {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + config.path().toUtf8() + "/no-bus");
    }
    CPasswordStore().SavePassword("Home", "saved for home");

    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
