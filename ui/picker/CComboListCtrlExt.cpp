#include "ui/picker/CComboListCtrlExt.h"

#include "ui/picker/CListComboBox.h"

#include <QKeyEvent>

CComboListCtrlExt::CComboListCtrlExt(QWidget* parent) : CComboListCtrl(parent) {}

void CComboListCtrlExt::CommitSelection() {
    if (!m_pCombo)
        return;
    const int mark = GetSelectionMark();
    const int count = GetSelectedCount();
    if (count != 1 || mark < 0) {
        m_pCombo->ResetContent();
        return;
    }
    m_pCombo->SetChosenText(GetItemText(mark, 0));
    m_pCombo->SetChosenData(GetItemData(mark));
    m_pCombo->SetChosenSsid(GetItemSsid(mark));
}

void CComboListCtrlExt::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        CommitSelection();
    CComboListCtrl::keyPressEvent(event);
}

void CComboListCtrlExt::mouseDoubleClickEvent(QMouseEvent* event) {
    CComboListCtrl::mouseDoubleClickEvent(event);
    CommitSelection();
    GiveFocusToCombo();
}
