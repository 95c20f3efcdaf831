#include "ui/picker/CListComboBox.h"

#include "ui/controls/SystemMetrics.h"
#include "ui/picker/CComboListCtrl.h"
#include "ui/picker/ItemRoles.h"
#include "ui/picker/PickerAccessible.h"
#include "ui/picker/PickerMessages.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
constexpr int kHoverTimer = 1;
constexpr int kHoverPeriodMs = 10;
} // namespace

CListComboBox::CListComboBox(QWidget* parent) : CCJFlatComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&PickerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

CListComboBox::CListComboBox(CComboListCtrl* pDropList, QWidget* parent) : CListComboBox(parent) {
    m_pDropList = pDropList;
    PreSubclassWindow();
}

void CListComboBox::SetDropList(CComboListCtrl* pDropList) {
    m_pDropList = pDropList;
}

CComboListCtrl* CListComboBox::DropList() const {
    return m_pDropList;
}

void CListComboBox::PreSubclassWindow() {
    if (!m_pDropList)
        return;
    // The list is a pop-up of the combo's parent window, so the main window owns it.
    m_pDropList->CreateDropWindow(parentWidget() ? parentWidget()->window() : nullptr, this);
    connect(m_pDropList, &CComboListCtrl::rowChosen, this, &CListComboBox::OnRowChosen, Qt::UniqueConnection);
    connect(m_pDropList, &CComboListCtrl::noRowChosen, this, &CListComboBox::ResetContent,
            Qt::UniqueConnection);
    connect(m_pDropList, &CComboListCtrl::focusHandedBack, this, &CListComboBox::OnFocusHandedBack,
            Qt::UniqueConnection);
    connect(m_pDropList, &CComboListCtrl::pressedElsewhere, this, &CListComboBox::OnPressedElsewhere,
            Qt::UniqueConnection);
}

void CListComboBox::OnRowChosen(const QString& text, qintptr data, const QByteArray& ssid) {
    SetChosenText(text);
    SetChosenData(data);
    SetChosenSsid(ssid);
    // The main window loads the chosen network's saved password now: a password
    // field still showing the previous network's bullets until the focus moved on
    // was taken for the chosen network's, and the restart then used another.
    emit cbnSelChange();
}

void CListComboBox::OnFocusHandedBack() {
    m_bReturnFocus = true;
    window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void CListComboBox::OpenDropList() {
    emit lcbnDropDown();
    if (!m_pDropList)
        return;
    QRect rc;
    m_pDropList->CalcDropRect(rc);
    m_bReturnFocus = false;
    m_bFocusLeftUs = false;
    m_closedForPress.invalidate();
    m_pDropList->ShowDropList(rc);
    m_bListOpen = m_pDropList->IsWindowCreated();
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
    const qintptr kept = count() == 1 ? itemData(0, kItemDataRole).value<qintptr>() : -1;
    clear();
    addItem(text);
    setItemData(0, QVariant::fromValue(kept), kItemDataRole);
    SelectEntry(0);
    return currentIndex();
}

int CListComboBox::SetChosenData(qintptr data) {
    if (count() != 1)
        return -1;
    setItemData(0, QVariant::fromValue(data), kItemDataRole);
    return 0;
}

int CListComboBox::SetChosenSsid(const QByteArray& ssid) {
    if (count() != 1)
        return -1;
    setItemData(0, ssid, kSsidRole);
    return 0;
}

QByteArray CListComboBox::SsidBytes() const {
    const QString text = currentText();
    if (count() == 1 && text == itemText(0)) {
        const QVariant chosen = itemData(0, kSsidRole);
        if (chosen.isValid())
            return chosen.toByteArray();
    }
    return text.toUtf8();
}

qintptr CListComboBox::GetChosenData() const {
    return count() == 1 ? itemData(0, kItemDataRole).value<qintptr>() : -1;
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
    // One close per opening: the list also reports the focus it loses when it is
    // hidden by a close already run.
    if (!m_bListOpen)
        return;
    m_bListOpen = false;
    // A window manager activates the main window on the press itself, so the list
    // loses the focus, and this close runs, before the press on the drop button
    // reaches the combo. That press then only closes.
    if (!m_bReturnFocus && PointerOnDropButton()) {
        m_bReturnFocus = true;
        m_closedForPress.start();
    }
    emit cbnCloseUp();
    if (m_pDropList && m_pDropList->IsWindowCreated())
        m_pDropList->hide();
    m_bDroppedDown = false;
    // The last chosen SSID comes back, replacing anything typed meanwhile; the
    // password field follows it at once.
    if (count() >= 1) {
        const bool changed = currentText() != itemText(0);
        SelectEntry(0);
        if (changed)
            emit cbnSelChange();
    }
    // The focus comes back to the combo only when the user closed the list on
    // purpose, or when nothing else has it. A control the user clicked or tabbed
    // to keeps it, and so does another program the user clicked or switched to:
    // what is typed there must not land in the combo.
    QWidget* focused = QApplication::focusWidget();
    const bool focusElsewhere = focused && focused != m_pDropList && focused->window() == window();
    const bool focusLeftUs = m_bFocusLeftUs || !QGuiApplication::focusWindow();
    if (!focusLeftUs && (m_bReturnFocus || !focusElsewhere)) {
        window()->activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
    m_bReturnFocus = false;
    m_bFocusLeftUs = false;
}

bool CListComboBox::PointerOnDropButton() const {
    const QPoint p = mapFromGlobal(QCursor::pos());
    return rect().contains(p) && !(lineEdit() && lineEdit()->geometry().contains(p));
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
    // A press while the list is open ends with it closed, in whichever order the
    // window manager delivers its activation of the main window and the press.
    if (m_bListOpen) {
        // The press came before the activation (or none comes): close it here.
        m_bDroppedDown = false;
        m_bReturnFocus = true;
        QCoreApplication::postEvent(this, new QEvent(UWM_DROPLIST_CLOSED));
        return;
    }
    if (m_closedForPress.isValid() && m_closedForPress.elapsed() <= QApplication::doubleClickInterval()) {
        // The activation came first and its close already ran.
        m_closedForPress.invalidate();
        return;
    }
    m_closedForPress.invalidate();
    m_bDroppedDown = !m_bDroppedDown;
    if (m_bDroppedDown)
        OpenDropList();
}

void CListComboBox::PassPressOn(QMouseEvent*) {
    // Not passed on: the combo's own list never drops down by mouse, and the
    // press does not move the focus.
    ToggleDropList();
}

void CListComboBox::mouseDoubleClickEvent(QMouseEvent*) {
    // A quick second click arrives as a press, which has already toggled the
    // list, and then as this double-click: toggling again would undo it.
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
