#include "ui/picker/CListComboBox.h"

#include "ui/picker/CComboListCtrl.h"
#include "ui/picker/PickerMessages.h"
#include "ui/controls/SystemMetrics.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
constexpr int kHoverTimer = 1;
constexpr int kHoverPeriodMs = 10;
} // namespace

CListComboBox::CListComboBox(QWidget* parent) : CCJFlatComboBox(parent) {}

CListComboBox::CListComboBox(CComboListCtrl* pDropList, QWidget* parent) : CCJFlatComboBox(parent) {
    m_pDropList = pDropList;
    PreSubclassWindow();
}

void CListComboBox::PreSubclassWindow() {
    if (!m_pDropList)
        return;
    // The list is a pop-up of the combo's parent window, so the main window owns it.
    m_pDropList->CreateDropWindow(parentWidget() ? parentWidget()->window() : nullptr);
    m_pDropList->m_pCombo = this;
}

void CListComboBox::OpenDropList() {
    emit lcbnDropDown();
    if (!m_pDropList)
        return;
    QRect rc;
    m_pDropList->CalcDropRect(rc);
    m_pDropList->ShowDropList(rc);
}

void CListComboBox::showPopup() {
    OpenDropList();
}

void CListComboBox::SelectEntry(int index) {
    setCurrentIndex(index);
    // Selecting the entry always shows its text, even if it was selected already.
    setEditText(itemText(index));
}

int CListComboBox::SetChosenText(const QString& text) {
    const qintptr kept = count() == 1 ? itemData(0).value<qintptr>() : -1;
    clear();
    addItem(text);
    setItemData(0, QVariant::fromValue(kept));
    SelectEntry(0);
    return currentIndex();
}

int CListComboBox::SetChosenData(qintptr data) {
    if (count() != 1)
        return -1;
    setItemData(0, QVariant::fromValue(data));
    return 0;
}

qintptr CListComboBox::GetChosenData() const {
    return count() == 1 ? itemData(0).value<qintptr>() : -1;
}

void CListComboBox::ResetContent() {
    clear();
    clearEditText();
}

bool CListComboBox::event(QEvent* event) {
    if (event->type() == UWM_DROPLIST_CLOSED) {
        OnDropListClosed();
        return true;
    }
    return CCJFlatComboBox::event(event);
}

void CListComboBox::OnDropListClosed() {
    emit cbnCloseUp();
    if (m_pDropList && m_pDropList->IsWindowCreated())
        m_pDropList->hide();
    m_bDroppedDown = 0;
    // The last chosen SSID comes back, replacing anything typed meanwhile.
    if (count() >= 1)
        SelectEntry(0);
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

bool CListComboBox::PreTranslateMessage(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_F4) {
            OpenDropList();
            return true;
        }
    }
    return CCJFlatComboBox::PreTranslateMessage(event);
}

void CListComboBox::ToggleDropList() {
    // Not passed on: the combo's own list never drops down by mouse, and the
    // press does not move the focus.
    m_bDroppedDown = !m_bDroppedDown;
    if (m_bDroppedDown)
        OpenDropList();
}

void CListComboBox::mousePressEvent(QMouseEvent*) {
    ToggleDropList();
}

void CListComboBox::mouseDoubleClickEvent(QMouseEvent*) {
    ToggleDropList();
}

void CListComboBox::mouseMoveEvent(QMouseEvent* event) {
    m_timer1.start(kHoverPeriodMs);
    CCJFlatComboBox::OnTimer(kHoverTimer);
    QComboBox::mouseMoveEvent(event);
}

void CListComboBox::OnTimer(int nIDEvent) {
    CCJFlatComboBox::OnTimer(nIDEvent);
    // Tracking ends once the pointer leaves the text part (over the drop button or outside).
    const QRect textPart = rect().adjusted(0, 0, -(SystemMetrics::SM_CXHTHUMB + 2), 0);
    if (!textPart.contains(mapFromGlobal(QCursor::pos())))
        StopTimer(nIDEvent);
}
