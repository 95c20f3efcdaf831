#pragma once

#include "ui/picker/CCJFlatComboBox.h"

#include <QElapsedTimer>
#include <QPointer>

class CComboListCtrl;

// The network picker: a flat editable combo whose drop-down is a separate
// multi-column list (m_pDropList, owned by the main window). The combo places,
// shows and hides the list; the list tells the combo what happens in it by its
// signals (a row chosen, the focus handed back) and by the posted close. Choosing
// a row puts its SSID into the combo's text; the combo keeps only that last
// choice as its single entry.
class CListComboBox : public CCJFlatComboBox {
    Q_OBJECT
public:
    explicit CListComboBox(QWidget* parent = nullptr);
    // The owner's usual way: the drop-down object first, then the attachment.
    CListComboBox(CComboListCtrl* pDropList, QWidget* parent);

    // The drop-down object, before the combo is attached; the owner keeps it.
    void SetDropList(CComboListCtrl* pDropList);
    CComboListCtrl* DropList() const;

    // Attaching the combo to its window: creates the drop-down window owned by
    // the combo's parent window and listens to it. Needs m_pDropList and a parent.
    virtual void PreSubclassWindow();

    virtual void OpenDropList();
    // Makes text the only entry (keeping the entry's data) and shows it; returns the index selected.
    virtual int SetChosenText(const QString& text);
    // Item data of the single entry; -1 unless there is exactly one entry.
    virtual int SetChosenData(qintptr data);
    virtual qintptr GetChosenData() const;
    // The chosen row's SSID bytes, kept with the single entry (-1 unless there is
    // exactly one entry).
    int SetChosenSsid(const QByteArray& ssid);
    // The SSID the combo stands for: the chosen row's bytes while the text still
    // shows that row, else the typed text's UTF-8.
    QByteArray SsidBytes() const;
    // Removes the entry and clears the text.
    void ResetContent();

    int GetMinDropHeight() const { return m_nMinDropHeight; }
    bool IsDroppedDownFlag() const { return m_bDroppedDown; }

    // Every request to show the combo's own list opens the drop-down instead.
    void showPopup() override;
    void OnTimer(int nIDEvent) override;

signals:
    // The drop-down is about to open.
    void lcbnDropDown();
    // The drop-down has closed.
    void cbnCloseUp();

protected:
    bool PreTranslateMessage(QEvent* event) override;
    bool event(QEvent* event) override;
    // The press on the drop button or the frame, after the base has set its held
    // flag: opens or closes the drop-down instead of the combo's own handling.
    void PassPressOn(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    void OnDropListClosed();

private:
    // What the drop-down reports.
    void OnRowChosen(const QString& text, qintptr data, const QByteArray& ssid);
    // The drop-down is closing by the user's choice made in it (Enter, Escape, a
    // double-click): the combo takes the focus, and keeps it when the list closes.
    void OnFocusHandedBack();
    void OnPressedElsewhere(bool onOtherProgram) { m_bFocusLeftUs = onOtherProgram; }

    void SelectEntry(int index);
    void ToggleDropList();
    // Whether the pointer is over the part of the combo that gets its own presses
    // (the drop button and the frame, not the text field).
    bool PointerOnDropButton() const;

    QPointer<CComboListCtrl> m_pDropList; // not owned: the main window keeps it
    bool m_bDroppedDown = false;
    int m_nMinDropHeight = 150;
    bool m_bListOpen = false;    // shown by OpenDropList and not yet closed
    bool m_bReturnFocus = false; // the close gives the focus to the combo
    bool m_bFocusLeftUs = false; // the list closes for a click on another program
    // The close that just ran was the drop-down losing the focus to the press on
    // the drop button that is still on its way: that press only closes.
    QElapsedTimer m_closedForPress;
};
