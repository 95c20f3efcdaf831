#include "PickerTestSupport.h"

#include "ui/picker/CCJFlatComboBox.h"

#include <QCursor>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTimer>

namespace {
// Opens up the combo's colours for the checks; a press holds the button without
// dropping the combo's own list, as in the picker.
class ProbeCombo : public CCJFlatComboBox {
public:
    using CCJFlatComboBox::CCJFlatComboBox;
    using CCJFlatComboBox::m_clrFace;
    using CCJFlatComboBox::m_clrHighlight;
    using CCJFlatComboBox::m_clrShadow;

protected:
    void PassPressOn(QMouseEvent*) override {}
};

struct HandlerCall {
    QString text;
    bool focused;
};

class FlatComboFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.setGeometry(100, 100, 300, 100);
        combo = new ProbeCombo(&host);
        combo->setGeometry(10, 10, 200, 24);
        password = new QLineEdit(&host);
        password->setGeometry(10, 50, 200, 24);
        combo->addItem(QStringLiteral("HomeNet"));
        QObject::connect(combo, &CCJFlatComboBox::cbnSelChange, [this] {
            calls.push_back({combo->currentText(), combo->IsFocused()});
        });
        QCursor::setPos(0, 0); // away from the combo
        host.show();
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        password->setFocus();
        QTest::qWait(10);
        calls.clear();
        ASSERT_NE(combo->m_clrFace, combo->m_clrShadow);
        ASSERT_NE(combo->m_clrFace, combo->m_clrHighlight);
        ASSERT_NE(combo->m_clrShadow, combo->m_clrHighlight);
    }

    QColor At(int x, int y) const { return Pixel(ScreenPixels(combo), x, y); }
    QPoint OverButton() const { return QPoint(combo->width() - 10, combo->height() / 2); }

    std::vector<HandlerCall> calls; // outlives the host, whose teardown moves the focus
    QWidget host;
    ProbeCombo* combo = nullptr;
    QLineEdit* password = nullptr;
};

enum Colour { Face, Shadow, Highlight };

struct FramePoint {
    int x, y;
    Colour colour;
};

struct FrameCase {
    const char* name;
    int state;
    Colour topLeft, bottomRight;
    bool enabled;
    std::vector<FramePoint> points;
};

// A 200 x 24 combo: the drop-button strip's rings lie at x 181..197.
TEST_F(FlatComboFixture, FrameStatesTable) {
    const FrameCase cases[] = {
        {"flat",
         CCJFlatComboBox::FlatNormal,
         Face,
         Face,
         true,
         {{0, 0, Face},
          {199, 23, Face},
          {1, 1, Face},
          {182, 2, Highlight},
          {196, 21, Highlight},
          {181, 10, Highlight}}},
        {"raised",
         CCJFlatComboBox::FlatRaised,
         Shadow,
         Highlight,
         true,
         {{0, 0, Shadow}, {199, 23, Highlight}, {182, 2, Highlight}, {196, 21, Shadow}, {196, 10, Shadow}}},
        {"pressed",
         CCJFlatComboBox::FlatPressed,
         Shadow,
         Highlight,
         true,
         {{0, 0, Shadow}, {199, 23, Highlight}, {183, 3, Shadow}, {197, 22, Highlight}}},
        {"disabled: no state frame",
         CCJFlatComboBox::FlatRaised,
         Shadow,
         Highlight,
         false,
         {{0, 0, Shadow}, {1, 1, Highlight}, {182, 2, Face}, {196, 21, Face}}},
    };
    auto colour = [this](Colour c) {
        return c == Face ? combo->m_clrFace : c == Shadow ? combo->m_clrShadow : combo->m_clrHighlight;
    };
    for (const FrameCase& c : cases) {
        combo->setEnabled(c.enabled);
        QTest::qWait(5);
        combo->DrawFlatFrame(c.state, colour(c.topLeft), colour(c.bottomRight));
        const QImage shot = ScreenPixels(combo);
        for (const FramePoint& p : c.points)
            EXPECT_EQ(Pixel(shot, p.x, p.y), colour(p.colour)) << c.name << " at " << p.x << "," << p.y;
    }
}

TEST_F(FlatComboFixture, PointerOverRaisesAndAwayFlattensAndStopsTimer) {
    auto* timer = combo->findChild<QTimer*>(QStringLiteral("timer1"));
    ASSERT_NE(timer, nullptr);
    QCursor::setPos(combo->mapToGlobal(OverButton()));
    QTest::mouseMove(combo, OverButton());
    EXPECT_TRUE(combo->IsRaised());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 10);
    EXPECT_EQ(At(0, 0), combo->m_clrShadow);

    QCursor::setPos(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 2000);
    EXPECT_FALSE(combo->IsRaised());
    EXPECT_EQ(At(0, 0), combo->m_clrFace);
    EXPECT_EQ(At(199, 23), combo->m_clrFace);
}

TEST_F(FlatComboFixture, HeldButtonDrawsPressedOnceAndStopsTimer) {
    QCursor::setPos(combo->mapToGlobal(OverButton()));
    QTest::mouseMove(combo, OverButton());
    ASSERT_TRUE(combo->IsRaised());
    QTest::mousePress(combo, Qt::LeftButton, {}, OverButton());
    ASSERT_TRUE(combo->IsButtonHeld());
    EXPECT_FALSE(combo->IsRaised());
    EXPECT_FALSE(combo->findChild<QTimer*>(QStringLiteral("timer1"))->isActive());
    EXPECT_EQ(At(183, 3), combo->m_clrShadow);
    EXPECT_EQ(At(197, 22), combo->m_clrHighlight);
}

TEST_F(FlatComboFixture, FocusRaisesAndLossCallsTheHandlerWhileStillFocused) {
    combo->setFocus();
    QTest::qWait(5);
    EXPECT_TRUE(combo->IsFocused());
    EXPECT_EQ(At(0, 0), combo->m_clrShadow);
    combo->setEditText(QStringLiteral("HomeNet"));
    calls.clear();

    password->setFocus();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("HomeNet"));
    EXPECT_TRUE(calls[0].focused); // called before the focus flag is cleared
    EXPECT_FALSE(combo->IsFocused());
    EXPECT_EQ(At(0, 0), combo->m_clrFace);
}

struct TypingCase {
    const char* name;
    QList<QPair<int, QString>> keys; // key code (0 for text) and text
    QString text;
    QString selected;
    int cursor;
    QString lastHandlerText;
};

TEST_F(FlatComboFixture, TypeAheadCompletionTable) {
    const TypingCase cases[] = {
        {"prefix completes, added part selected", {{0, "Ho"}}, "HomeNet", "meNet", 7, "HomeNet"},
        {"any letter case, the entry's own case", {{0, "ho"}}, "HomeNet", "meNet", 7, "HomeNet"},
        {"no entry matches: typed text kept", {{0, "Hx"}}, "Hx", "", 2, "Hx"},
        {"completing in the middle keeps the caret",
         {{0, "Hme"}, {Qt::Key_Home, ""}, {Qt::Key_Right, ""}, {0, "o"}},
         "HomeNet",
         "",
         2,
         "HomeNet"},
    };
    combo->setFocus();
    for (const TypingCase& c : cases) {
        combo->clearEditText();
        calls.clear();
        int edits = 0;
        for (const auto& [key, text] : c.keys) {
            if (key != 0) {
                QTest::keyClick(combo, static_cast<Qt::Key>(key));
            } else {
                QTest::keyClicks(combo, text);
                edits += static_cast<int>(text.size());
            }
        }
        QLineEdit* edit = combo->lineEdit();
        EXPECT_EQ(edit->text(), c.text) << c.name;
        EXPECT_EQ(edit->selectedText(), c.selected) << c.name;
        EXPECT_EQ(edit->cursorPosition(), c.cursor) << c.name;
        ASSERT_EQ(static_cast<int>(calls.size()), edits) << c.name; // after every edit
        EXPECT_EQ(calls.back().text, c.lastHandlerText) << c.name;
    }
}

// A deletion is not completed again at once, nor is an emptied field: "Home" can be
// typed while "HomeNet" is the entry. The next typed character completes again.
TEST_F(FlatComboFixture, DeletionsAndAnEmptyFieldAreNotCompleted) {
    combo->setFocus();
    QTest::qWait(5);
    combo->clearEditText();
    QLineEdit* edit = combo->lineEdit();
    QTest::keyClicks(combo, QStringLiteral("Ho"));
    ASSERT_EQ(edit->text(), QStringLiteral("HomeNet"));
    QTest::keyClick(combo, Qt::Key_Delete); // the completed part goes, and stays gone
    EXPECT_EQ(edit->text(), QStringLiteral("Ho"));
    QTest::keyClick(combo, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("H"));
    QTest::keyClicks(combo, QStringLiteral("o"));
    EXPECT_EQ(edit->text(), QStringLiteral("HomeNet"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("meNet"));

    QTest::keyClicks(combo, QStringLiteral("me"));
    ASSERT_EQ(edit->selectedText(), QStringLiteral("Net"));
    calls.clear();
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("Home"));
    ASSERT_EQ(calls.size(), 1u); // the main window hears of the typed SSID
    EXPECT_EQ(calls[0].text, QStringLiteral("Home"));

    QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(combo, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString()); // no snapping back to the entry
}

// What an input method is composing is left alone; its committed text completes
// as typed text does.
TEST_F(FlatComboFixture, NoCompletionWhileAnInputMethodComposes) {
    combo->setFocus();
    QTest::qWait(5);
    QLineEdit* edit = combo->lineEdit();
    combo->setEditText(QStringLiteral("HomeNet"));
    edit->selectAll();
    QInputMethodEvent composing(QStringLiteral("ほ"), {});
    QApplication::sendEvent(combo, &composing);
    EXPECT_EQ(edit->text(), QString()); // the selection made way for the composition
    EXPECT_FALSE(
        edit->inputMethodQuery(Qt::ImSurroundingText).toString().contains(QStringLiteral("HomeNet")));

    QInputMethodEvent more(QStringLiteral("ほー"), {});
    QApplication::sendEvent(combo, &more);
    EXPECT_EQ(edit->text(), QString());

    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("ホーム"));
    QApplication::sendEvent(combo, &committed);
    EXPECT_EQ(edit->text(), QStringLiteral("ホーム"));

    edit->selectAll();
    QInputMethodEvent latin;
    latin.setCommitString(QStringLiteral("ho"));
    QApplication::sendEvent(combo, &latin);
    EXPECT_EQ(edit->text(), QStringLiteral("HomeNet"));
}

TEST_F(FlatComboFixture, AltCharactersAreDropped) {
    combo->setFocus();
    combo->clearEditText();
    QTest::qWait(5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(combo->lineEdit()->text(), QString());
    EXPECT_TRUE(calls.empty());
}
} // namespace
