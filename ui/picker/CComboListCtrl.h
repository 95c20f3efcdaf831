#pragma once

#include "ui/picker/CSkinListCtrl.h"

#include <QPointer>

class CListComboBox;

// The picker's drop-down: a skinned list in a window of its own, owned by the
// main window. It sizes and places itself under (or over) its combo, takes the
// keyboard focus when shown, and tells the combo by a posted event when it loses
// the focus, which is what closes it.
class CComboListCtrl : public CSkinListCtrl {
    Q_OBJECT
public:
    explicit CComboListCtrl(QWidget* parent = nullptr);

    // Makes this list the pop-up window owned by `owner` (hidden, empty).
    void CreateDropWindow(QWidget* owner);
    bool IsWindowCreated() const { return m_bCreated; }

    // Fills rc with the drop-down's x, y, width and height on the screen, and returns it.
    virtual QRect CalcDropRect(QRect& rc);
    // Moves, sizes and shows the drop-down; it takes the keyboard focus.
    virtual void ShowDropList(QRect rc);

    QPointer<CListComboBox> m_pCombo;
    int m_nRowHeight = 16;

protected:
    // Key handling done before the list's own: Enter and Escape hand the focus
    // back to the combo; Alt+F4 is dropped.
    virtual bool PreTranslateMessage(QEvent* event);
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void GiveFocusToCombo();

private:
    bool m_bCreated = false;
};
