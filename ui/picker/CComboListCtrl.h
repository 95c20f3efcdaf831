#pragma once

#include "ui/picker/CSkinListCtrl.h"
#include "ui/picker/ScreenPressWatch.h"

#include <QPointer>

class CListComboBox;

// The picker's drop-down: a skinned list in a window of its own, owned by the
// main window. It sizes and places itself under (or over) its combo, takes the
// keyboard focus when shown, and tells the combo by a posted event when it loses
// the focus, which is what closes it. What the user does in it reaches the combo
// as signals; the list reads its combo only to place itself.
class CComboListCtrl : public CSkinListCtrl {
    Q_OBJECT
public:
    explicit CComboListCtrl(QWidget* parent = nullptr);

    // Makes this list the pop-up window owned by `owner` (hidden, empty), dropping
    // down from `combo`.
    void CreateDropWindow(QWidget* owner, CListComboBox* combo);
    bool IsWindowCreated() const { return m_bCreated; }

    // Fills rc with the drop-down's x, y, width and height on the screen, and returns it.
    virtual QRect CalcDropRect(QRect& rc);
    // Moves, sizes and shows the drop-down; it takes the keyboard focus.
    virtual void ShowDropList(QRect rc);

    int m_nRowHeight = 16;

signals:
    // A row was committed: its first-column text, its item data and its SSID bytes.
    void rowChosen(const QString& text, qintptr data, const QByteArray& ssid);
    // A commit found no single selected row.
    void noRowChosen();
    // The user ended the list from inside it: the combo takes the focus (and with
    // that the list, losing it, closes).
    void focusHandedBack();
    // A press outside the list closes it. onOtherProgram: the press was on another
    // program's window, which the window manager is activating: the focus is the
    // user's to place there, and the combo must not take it back.
    void pressedElsewhere(bool onOtherProgram);

protected:
    // Key handling done before the list's own: Enter and Escape hand the focus
    // back to the combo; Alt+F4 is dropped.
    virtual bool PreTranslateMessage(QEvent* event);
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void GiveFocusToCombo();

    // Where the list's own close is posted.
    void PostClose();

private:
    void OnScreenPress(QPoint at, bool onProgramWindow);

    QPointer<CListComboBox> m_pCombo;
    // Watches for presses anywhere while the list shows (an unmanaged X11 window
    // hears of no click outside it otherwise: on the desktop, most window managers
    // move no focus).
    CScreenPressWatch m_pressWatch;
    bool m_bCreated = false;
};
