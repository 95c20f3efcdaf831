#include "ui/picker/CComboListCtrlExt.h"

#include <QKeyEvent>

CComboListCtrlExt::CComboListCtrlExt(QWidget* parent) : CComboListCtrl(parent) {}

void CComboListCtrlExt::CommitSelection() {
    const int mark = GetSelectionMark();
    const int count = GetSelectedCount();
    if (count != 1 || mark < 0) {
        emit noRowChosen();
        return;
    }
    emit rowChosen(GetItemText(mark, 0), GetItemData(mark), GetItemSsid(mark));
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
