#include "PickerTestSupport.h"

#include "ui/picker/CListComboBox.h"

#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {
// The picker in a window like the main window: the drop-down object made
// first and handed to the combo, then configured and filled.
class PickerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->setGeometry(0, 0, 600, 300);
        list = new CComboListCtrlExt;
        picker = new CListComboBox(list, host.get());
        picker->setGeometry(16, 40, 533, 24);
        password = new QLineEdit(host.get());
        password->setGeometry(16, 80, 533, 24);
        ConfigureLikeMainWindow(list);
        AddNetworkRows(list, 5);
        QObject::connect(picker, &CCJFlatComboBox::cbnSelChange,
                         [this] { handlerTexts.push_back(picker->currentText()); });
        QObject::connect(picker, &CListComboBox::cbnCloseUp,
                         [this] { textsAtClose.push_back(picker->currentText()); });
        QCursor::setPos(700, 500);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        password->setFocus();
        handlerTexts.clear();
    }

    void TearDown() override {
        delete list; // as the main window's destructor does, before its controls go
        host.reset();
    }

    QPoint OverButton() const { return QPoint(picker->width() - 10, picker->height() / 2); }
    QPoint RowCentre(int row) const { return list->GetItemRect(row).center(); }

    // Opens with F4 from the combo and waits until the drop-down has the focus.
    void OpenByKey() {
        picker->setFocus();
        QTest::qWait(5);
        QTest::keyClick(picker, Qt::Key_F4);
        ASSERT_TRUE(QTest::qWaitFor([this] { return list->hasFocus(); }, 2000));
    }

    bool WaitClosed() {
        return QTest::qWaitFor([this] { return !list->isVisible() && picker->hasFocus(); }, 2000);
    }

    std::vector<QString> handlerTexts;
    std::vector<QString> textsAtClose;
    std::unique_ptr<QWidget> host;
    CComboListCtrlExt* list = nullptr;
    CListComboBox* picker = nullptr;
    QLineEdit* password = nullptr;
};

// A press and what a window manager sends with it, as the combo receives them.
void Press(QWidget* widget, QPoint at, QEvent::Type type = QEvent::MouseButtonPress) {
    QMouseEvent press(type, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void Release(QWidget* widget, QPoint at) {
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST_F(PickerFixture, MousePressOpensTheDropDownWithoutTakingTheFocus) {
    QSignalSpy dropDowns(picker, &CListComboBox::lcbnDropDown);
    QTest::mouseClick(picker, Qt::LeftButton, {}, OverButton());
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(picker->IsDroppedDownFlag());
    EXPECT_EQ(dropDowns.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return list->hasFocus(); }, 2000));
    // The press itself never put the focus into the combo.
    EXPECT_TRUE(handlerTexts.empty());
}

// A window manager activates the main window on the press, before the press
// reaches the combo: the list's close has already run when the press arrives.
TEST_F(PickerFixture, PressOnTheDropButtonClosesWhenTheActivationCameFirst) {
    QCursor::setPos(picker->mapToGlobal(OverButton()));
    QTest::mouseClick(picker, Qt::LeftButton, {}, OverButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return list->hasFocus(); }, 2000));

    host->activateWindow();
    ASSERT_TRUE(WaitClosed());
    QTest::mouseClick(picker, Qt::LeftButton, {}, OverButton());
    QTest::qWait(50);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(picker->IsDroppedDownFlag());
    EXPECT_EQ(textsAtClose.size(), 1u);
    EXPECT_TRUE(picker->hasFocus()); // closed by the drop button: the combo has the focus

    // The next press, later, opens again.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(picker, Qt::LeftButton, {}, OverButton());
    EXPECT_TRUE(list->isVisible());
}

// With no window manager (or one that sends the activation later) the press finds
// the list open: it closes it.
TEST_F(PickerFixture, PressOnTheDropButtonClosesWhenItComesBeforeTheActivation) {
    QTest::mouseClick(picker, Qt::LeftButton, {}, OverButton());
    ASSERT_TRUE(QTest::qWaitFor([this] { return list->hasFocus(); }, 2000));
    QTest::mouseClick(picker, Qt::LeftButton, {}, OverButton());
    host->activateWindow();
    ASSERT_TRUE(WaitClosed());
    QTest::qWait(50);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(picker->IsDroppedDownFlag());
    EXPECT_EQ(textsAtClose.size(), 1u);
}

// A quick second click reaches a widget as a press and then a double-click.
TEST_F(PickerFixture, QuickSecondClickCloses) {
    QCursor::setPos(picker->mapToGlobal(OverButton()));
    Press(picker, OverButton());
    Release(picker, OverButton());
    ASSERT_TRUE(list->isVisible());
    Press(picker, OverButton());
    Press(picker, OverButton(), QEvent::MouseButtonDblClick);
    Release(picker, OverButton());
    ASSERT_TRUE(WaitClosed());
    QTest::qWait(50);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(textsAtClose.size(), 1u);
}

// The picker's press goes through the flat base, which holds the pressed look
// until the release.
TEST_F(PickerFixture, HeldDropButtonShowsThePressedFrame) {
    QCursor::setPos(picker->mapToGlobal(OverButton()));
    QTest::mouseMove(picker, OverButton());
    const int w = picker->width();
    const QColor shadow(QGuiApplication::palette().color(QPalette::Dark).rgb());
    const QColor light(QGuiApplication::palette().color(QPalette::Light).rgb());
    ASSERT_NE(ScreenPixels(picker).pixelColor(w - 17, 3), shadow);
    Press(picker, OverButton());
    const QImage pressed = ScreenPixels(picker);
    EXPECT_EQ(pressed.pixelColor(w - 17, 3), shadow);
    EXPECT_EQ(pressed.pixelColor(w - 3, 22), light);
    Release(picker, OverButton());
    QTest::qWait(30);
    EXPECT_NE(ScreenPixels(picker).pixelColor(w - 17, 3), shadow);
}

// A click on another control closes the list and leaves the focus there: what
// the user types next goes into that control, not into the combo.
TEST_F(PickerFixture, ClosingByAClickElsewhereLeavesTheFocusThere) {
    picker->SetChosenText(QStringLiteral("HomeNet"));
    OpenByKey();
    host->activateWindow();
    password->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !list->isVisible(); }, 2000));
    QTest::qWait(50);
    EXPECT_TRUE(password->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
    EXPECT_EQ(password->text(), QStringLiteral("xyz"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("HomeNet"));
}

TEST_F(PickerFixture, ClickInTheTextFocusesTheCombo) {
    QTest::mouseClick(picker->lineEdit(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(picker->hasFocus());
    EXPECT_FALSE(list->isVisible()); // only the drop button's part opens the list
}

TEST_F(PickerFixture, CloseRequestToTheDropDownIsDropped) {
    OpenByKey();
    EXPECT_FALSE(list->close()); // Alt+F4 by the window manager
    EXPECT_TRUE(list->isVisible());
}

TEST_F(PickerFixture, PressAfterKeyboardOpeningStillEndsClosed) {
    OpenByKey();
    EXPECT_FALSE(picker->IsDroppedDownFlag()); // only a press sets it
    QCursor::setPos(picker->mapToGlobal(OverButton()));
    host->activateWindow();
    QTest::mouseClick(picker, Qt::LeftButton, {}, OverButton());
    ASSERT_TRUE(WaitClosed());
    QTest::qWait(50);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(picker->IsDroppedDownFlag());
}

TEST_F(PickerFixture, DownAndF4OpenTheDropDown) {
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_F4}) {
        QSignalSpy dropDowns(picker, &CListComboBox::lcbnDropDown);
        picker->setFocus();
        QTest::qWait(5);
        QTest::keyClick(QApplication::focusWidget(), key); // where the keyboard really goes
        EXPECT_EQ(dropDowns.count(), 1) << key;
        EXPECT_TRUE(list->isVisible()) << key;
        EXPECT_TRUE(QTest::qWaitFor([this] { return list->hasFocus(); }, 2000)) << key;
        EXPECT_EQ(picker->count(), 0) << key; // the combo's own list never moved
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_TRUE(WaitClosed()) << key;
    }
}

TEST_F(PickerFixture, EnterCommitsTheRowThenTheCloseFollows) {
    OpenByKey();
    handlerTexts.clear();
    QTest::keyClick(list, Qt::Key_Down); // the first Down selects the first row
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->GetSelectionMark(), 2);
    QTest::keyClick(list, Qt::Key_Return);
    // Committed at once, before the posted close has run, and the main window hears
    // of the new SSID with it, so that the password field shows its password.
    EXPECT_EQ(picker->currentText(), QStringLiteral("Net2"));
    EXPECT_EQ(picker->GetChosenData(), 1002);
    EXPECT_TRUE(textsAtClose.empty());
    ASSERT_EQ(handlerTexts.size(), 1u);
    EXPECT_EQ(handlerTexts[0], QStringLiteral("Net2"));
    ASSERT_TRUE(WaitClosed());
    ASSERT_EQ(textsAtClose.size(), 1u);
    EXPECT_EQ(textsAtClose[0], QStringLiteral("Net2"));
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(handlerTexts.size(), 1u); // the close changed no text
}

// Typed text that the close replaces with the chosen SSID: the main window hears of it.
TEST_F(PickerFixture, CloseThatBringsBackTheChosenSsidTellsTheWindow) {
    picker->SetChosenText(QStringLiteral("HomeNet"));
    picker->setFocus();
    QTest::qWait(5);
    picker->lineEdit()->selectAll();
    QTest::keyClicks(picker, QStringLiteral("zq"));
    OpenByKey();
    handlerTexts.clear();
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(WaitClosed());
    ASSERT_FALSE(handlerTexts.empty());
    EXPECT_EQ(handlerTexts.back(), QStringLiteral("HomeNet"));
}

TEST_F(PickerFixture, DoubleClickCommitsTheRow) {
    OpenByKey();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCentre(1));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Net1"));
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Net1"));
}

struct CommitCase {
    const char* name;
    std::vector<int> rows; // clicked in order, later ones with Ctrl
    QString text;
    int entries;
};

TEST_F(PickerFixture, EnterCommitsOnlyASingleSelectedRow) {
    const CommitCase cases[] = {
        {"one row", {3}, QStringLiteral("Net3"), 1},
        {"two rows empty the combo", {0, 2}, QString(), 0},
        {"no row empties the combo", {}, QString(), 0},
    };
    for (const CommitCase& c : cases) {
        picker->SetChosenText(QStringLiteral("HomeNet"));
        OpenByKey();
        list->clearSelection();
        for (size_t i = 0; i < c.rows.size(); ++i)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              RowCentre(c.rows[i]));
        ASSERT_EQ(list->GetSelectedCount(), static_cast<int>(c.rows.size())) << c.name;
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(WaitClosed()) << c.name;
        EXPECT_EQ(picker->currentText(), c.text) << c.name;
        EXPECT_EQ(picker->count(), c.entries) << c.name;
    }
}

TEST_F(PickerFixture, EscapeBringsBackTheChosenSsid) {
    picker->SetChosenText(QStringLiteral("HomeNet"));
    picker->setFocus();
    QTest::qWait(5);
    picker->lineEdit()->selectAll();
    QTest::keyClicks(picker, QStringLiteral("abc"));
    ASSERT_EQ(picker->currentText(), QStringLiteral("abc"));
    OpenByKey();
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(picker->currentText(), QStringLiteral("HomeNet"));
}

TEST_F(PickerFixture, EscapeKeepsTypedTextWhenNothingWasChosen) {
    picker->setFocus();
    QTest::qWait(5);
    QTest::keyClicks(picker, QStringLiteral("xyz"));
    OpenByKey();
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(picker->currentText(), QStringLiteral("xyz"));
    EXPECT_EQ(picker->count(), 0);
}

// The chosen row's SSID bytes stand for the combo while it shows that row's text;
// typed text stands for its own UTF-8.
TEST_F(PickerFixture, SsidBytesAreTheChosenRowsWhileItsTextShows) {
    const QByteArray latin("Caf\xE9", 4);
    list->SetItemText(2, 0, QStringLiteral("Caf\\xE9"));
    ASSERT_TRUE(list->SetItemSsid(2, latin));
    OpenByKey();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Caf\\xE9"));
    EXPECT_EQ(picker->SsidBytes(), latin);
    picker->setEditText(QStringLiteral("Café"));
    EXPECT_EQ(picker->SsidBytes(), QStringLiteral("Café").toUtf8());
    picker->SetChosenText(QStringLiteral("Other"));
    EXPECT_EQ(picker->SsidBytes(), QByteArray("Other"));
}

TEST_F(PickerFixture, ChosenTextKeepsItsDataAndStaysTheOnlyEntry) {
    EXPECT_EQ(picker->GetChosenData(), -1);
    EXPECT_EQ(picker->SetChosenData(42), -1); // no entry yet
    EXPECT_EQ(picker->SetChosenText(QStringLiteral("HomeNet")), 0);
    EXPECT_EQ(picker->GetChosenData(), -1);
    EXPECT_EQ(picker->SetChosenData(42), 0);
    EXPECT_EQ(picker->SetChosenText(QStringLiteral("Cafe")), 0);
    EXPECT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->currentText(), QStringLiteral("Cafe"));
    EXPECT_EQ(picker->GetChosenData(), 42); // the single entry's data carries over
}

TEST_F(PickerFixture, HoverTrackingEndsOverTheDropButton) {
    auto* timer = picker->findChild<QTimer*>(QStringLiteral("timer1"));
    ASSERT_NE(timer, nullptr);
    // The combo itself sees the pointer over its frame; over the text the edit field does.
    const QPoint overText(1, picker->height() / 2);
    QCursor::setPos(picker->mapToGlobal(overText));
    QTest::mouseMove(picker, overText);
    QTest::qWait(40);
    EXPECT_TRUE(timer->isActive()); // still tracking over the text

    QCursor::setPos(picker->mapToGlobal(OverButton()));
    QTest::mouseMove(picker, OverButton());
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 2000);
    EXPECT_EQ(ScreenPixels(picker).pixelColor(0, 0),
              QColor(QGuiApplication::palette().color(QPalette::Dark).rgb())); // still raised
}
} // namespace
