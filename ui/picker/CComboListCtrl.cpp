#include "ui/picker/CComboListCtrl.h"

#include "ui/picker/CListComboBox.h"
#include "ui/picker/CSkinHeaderCtrl.h"
#include "ui/picker/DropRect.h"
#include "ui/picker/DropWindowFlags.h"
#include "ui/picker/ListStyles.h"
#include "ui/picker/PickerMessages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

CComboListCtrl::CComboListCtrl(QWidget* parent) : CSkinListCtrl(parent) {
    connect(&m_pressWatch, &CScreenPressWatch::pressed, this, &CComboListCtrl::OnScreenPress);
}

void CComboListCtrl::CreateDropWindow(QWidget* owner, CListComboBox* combo) {
    m_pCombo = combo;
    // A bordered pop-up owned by the main window, not shown yet.
    setParent(owner, CDropWindowFlags::List());
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setGeometry(0, 0, 0, 0);
    hide();
    m_bCreated = true;
    PreSubclassWindow();
}

QRect CComboListCtrl::CalcDropRect(QRect& rc) {
    if (!m_pCombo)
        return rc;
    DropRectInput in;
    in.comboRect = QRect(m_pCombo->mapToGlobal(QPoint(0, 0)), m_pCombo->size());
    in.screenHeight =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().height() : 0;
    in.rowCount = GetItemCount();
    in.reportView = GetStyle() & ListStyles::LVS_REPORT;
    in.checkBoxes = GetExtendedStyle() & ListStyles::LVS_EX_CHECKBOXES;
    in.rowHeight = m_nRowHeight;
    in.frameWidth = frameWidth();
    in.barThickness = kBarThickness;
    in.minDropHeight = m_pCombo->GetMinDropHeight();
    if (CSkinHeaderCtrl* headerCtrl = GetHeaderCtrl()) {
        in.headerHeight = headerCtrl->sizeHint().height();
        for (int i = 0; i < headerCtrl->count(); ++i)
            in.columnsWidth += headerCtrl->sectionSize(i);
    }
    rc = DropRectFor(in);
    return rc;
}

void CComboListCtrl::ShowDropList(QRect rc) {
    if (!m_bCreated)
        return;
    setGeometry(rc);
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    if (!CDropWindowFlags::ListIsPopup())
        m_pressWatch.Start();
}

void CComboListCtrl::hideEvent(QHideEvent* event) {
    m_pressWatch.Stop();
    CSkinListCtrl::hideEvent(event);
}

void CComboListCtrl::OnScreenPress(QPoint at, bool onProgramWindow) {
    if (!isVisible() || frameGeometry().contains(at))
        return;
    emit pressedElsewhere(onProgramWindow && !QGuiApplication::topLevelAt(at));
    PostClose();
}

void CComboListCtrl::GiveFocusToCombo() {
    emit focusHandedBack();
}

void CComboListCtrl::PostClose() {
    if (m_pCombo)
        QCoreApplication::postEvent(m_pCombo, new QEvent(UWM_DROPLIST_CLOSED));
}

bool CComboListCtrl::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        GiveFocusToCombo();
        return false; // the list's own key handling still commits the row
    case Qt::Key_Escape:
        GiveFocusToCombo();
        return true;
    case Qt::Key_F4:
        return key->modifiers() & Qt::AltModifier;
    default:
        return false;
    }
}

bool CComboListCtrl::event(QEvent* event) {
    if (PreTranslateMessage(event))
        return true;
    return CSkinListCtrl::event(event);
}

void CComboListCtrl::focusOutEvent(QFocusEvent* event) {
    CSkinListCtrl::focusOutEvent(event);
    // Posted, so that the combo closes the list only after this focus change
    // (and a commit running with it) has been handled completely.
    PostClose();
}

void CComboListCtrl::closeEvent(QCloseEvent* event) {
    // Alt+F4 reaches an X11 pop-up as the window manager's close request; like
    // the key itself it is dropped. Losing the focus is what closes the drop-down.
    event->ignore();
    // A pop-up (Wayland, XWayland) is closed by a click elsewhere instead, and is
    // already gone from the screen: the combo closes the drop-down as on focus loss.
    if (CDropWindowFlags::ListIsPopup())
        PostClose();
}
