#include "TolvaneDlg.h"

#include "res/dialogs/DialogTemplate.h"
#include "res/main/MainResources.h"
#include "res/templates/MainWindowTemplate.h"
#include "restart/RestartController.h"
#include "ui/controls/FaceFonts.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/UserInputShutter.h"
#include "ui/dialogs/WindowRegion.h"
#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/DropListLayout.h"
#include "wlan/WlanInventory.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace {

using namespace MainWindowTemplate;

constexpr int kIdCancel = 2;
const QColor kSkinBlue(175, 199, 223);
const QColor kTitleText(0, 0, 255);

constexpr DialogBaseUnits kBaseUnits{kBaseUnitX, kBaseUnitY};

const Control& TemplateControl(ControlId id) {
    for (const Control& control : kControls)
        if (control.id == id)
            return control;
    Q_UNREACHABLE();
}

// Point sizes are meant for the screen's logical resolution, as the platform sizes
// a font for the window's drawing context.
int PixelHeightForPoints(const QWidget& widget, int tenthsOfAPoint) {
    return (tenthsOfAPoint * widget.logicalDpiY() + 360) / 720;
}

} // namespace

void CTolvaneDlg::RunMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    // Ctrl+C copies what the box says, so a user can pass a result or an error on.
    QShortcut copy(QKeySequence::Copy, &box);
    connect(&copy, &QShortcut::activated, &box, [&] {
        const QString line = QStringLiteral("---------------------------\n");
        QGuiApplication::clipboard()->setText(line + caption + '\n' + line + text + '\n' + line);
    });
    box.exec();
}

CTolvaneDlg::CTolvaneDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_aboutButton(this), m_closeButton(this),
      m_minimizeButton(this), m_mailLink(this), m_homeLink(this), m_ssidPicker(this), m_restartButton(this),
      m_progress(this), m_passwordEdit(this), m_titleLabel(this), m_ssidLabel(this), m_passwordLabel(this) {
    m_hIcon = MainResources::ProgramIcon();
    // The drop-down list is created first so that binding the picker can create its window.
    m_pPickerList = std::make_unique<CComboListCtrlExt>();
    m_ssidPicker.SetDropList(m_pPickerList.get());
    m_hSkinBitmap = QImage(MainResources::kSkinBitmap);
    if (!m_hSkinBitmap.isNull())
        m_hWindowRegion = CreateRegionFromBitmap(m_hSkinBitmap);
    m_restart = std::make_unique<CRestartController>(*this);
}

CTolvaneDlg::~CTolvaneDlg() {
    qApp->removeEventFilter(this);
}

int CTolvaneDlg::DoModal() {
    OnInitDialog();
    return exec();
}

void CTolvaneDlg::ShowAtOnce() {
    PlaceOnScreen();
    // exec() makes the window modal; some window managers ignore a change of
    // modality once a window is mapped, so it is set before.
    setWindowModality(Qt::ApplicationModal);
    show();
    // The inventory's D-Bus calls block this thread between its waits: the window
    // has to be on the screen, painted, before the first of them. The first expose
    // paints it; the timer only bounds the wait where no expose comes (a window
    // manager that keeps it unmapped).
    QElapsedTimer clock;
    clock.start();
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(kExposeWaitMs);
    while (!(windowHandle() && windowHandle()->isExposed()) && !clock.hasExpired(kExposeWaitMs))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    // Hands the painted pixels to the window system now rather than with the next
    // round of the event loop, which the inventory would hold up.
    QGuiApplication::sync();
}

void CTolvaneDlg::PlaceOnScreen() {
    // A frameless window left for the window manager to place may be moved without
    // Qt hearing of it, and the drop-down and the dialogs are placed from where Qt
    // believes the window is. An explicit position is one both agree on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool CTolvaneDlg::OnInitDialog() {
    DoDataExchange();
    SetUpWindow();
    ShowAtOnce();
    // The window paints while the inventory waits for the scan, but takes no input
    // (and cannot be closed) until the inventory and the first selection are done.
    m_starting = true;
    const CUserInputShutter shutter(*this);
    const bool surveyed = TakeWlanInventory();
    if (surveyed)
        MakeFirstSelection();
    m_starting = false;
    return !surveyed;
}

void CTolvaneDlg::DoDataExchange() {
    resize(DialogUnitsToPixels(kWidth, kBaseUnitX, 4) + 2, DialogUnitsToPixels(kHeight, kBaseUnitY, 8) + 2);
    QFont templateFont(QStringLiteral("MS Sans Serif"));
    templateFont.setPixelSize(PixelHeightForPoints(*this, 100));
    setFont(templateFont);

    const auto place = [](QWidget& widget, ControlId id) {
        const Control& control = TemplateControl(id);
        // One pixel of thin border frames the client area.
        widget.setGeometry(
            DialogRectToPixels(QRect(control.x, control.y, control.width, control.height), kBaseUnits)
                .translated(1, 1));
        // Only the tab stop is the template's; how a click treats the focus stays
        // each control's own (the picker, for one, takes it only from Tab).
        const Qt::FocusPolicy own = widget.focusPolicy();
        widget.setFocusPolicy(control.tabStop ? Qt::FocusPolicy(own | Qt::TabFocus)
                                              : Qt::FocusPolicy(own & ~Qt::TabFocus));
        if (*control.text)
            widget.setProperty("text", QString::fromUtf8(control.text));
    };
    place(m_ssidPicker, IDC_SSID);
    m_ssidPicker.PreSubclassWindow();
    place(m_restartButton, IDC_RESTART);
    place(m_progress, IDC_PROGRESS);
    place(m_passwordEdit, IDC_PASSWORD);
    place(m_titleLabel, IDC_TITLE);
    place(m_aboutButton, IDC_ABOUT);
    place(m_closeButton, IDC_CLOSE);
    place(m_minimizeButton, IDC_MINIMIZE);
    place(m_ssidLabel, IDC_SSID_LABEL);
    place(m_passwordLabel, IDC_PASSWORD_LABEL);
    place(m_mailLink, IDC_MAIL_LINK);
    place(m_homeLink, IDC_HOME_LINK);

    m_titleLabel.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_passwordEdit.setEchoMode(QLineEdit::Password);
    m_progress.setTextVisible(false);
    m_progress.setRange(0, 100);
    m_progress.setValue(0);
    // Enter never presses a button.
    for (QPushButton* button :
         {static_cast<QPushButton*>(&m_restartButton), static_cast<QPushButton*>(&m_aboutButton),
          static_cast<QPushButton*>(&m_closeButton), static_cast<QPushButton*>(&m_minimizeButton)}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Template order is the tab order.
    QWidget* previous = nullptr;
    for (const Control& control : kControls) {
        if (!control.tabStop)
            continue;
        QWidget* widget = nullptr;
        switch (control.id) {
        case IDC_RESTART:
            widget = &m_restartButton;
            break;
        case IDC_SSID:
            widget = &m_ssidPicker;
            break;
        case IDC_PASSWORD:
            widget = &m_passwordEdit;
            break;
        case IDC_ABOUT:
            widget = &m_aboutButton;
            break;
        default:
            break;
        }
        if (previous && widget)
            setTabOrder(previous, widget);
        previous = widget;
    }

    connect(&m_restartButton, &QPushButton::clicked, this, &CTolvaneDlg::OnBnClickedRestart);
    connect(&m_ssidPicker, &CCJFlatComboBox::cbnSelChange, this, &CTolvaneDlg::OnCbnSelchangeSsid);
    connect(&m_minimizeButton, &QPushButton::clicked, this, &CTolvaneDlg::OnBnClickedMinimize);
    connect(&m_closeButton, &QPushButton::clicked, this, &CTolvaneDlg::OnBnClickedClose);
    connect(&m_aboutButton, &QPushButton::clicked, this, &CTolvaneDlg::OnBnClickedAbout);
    qApp->installEventFilter(this);
}

void CTolvaneDlg::SetUpWindow() {
    if (m_hWindowRegion)
        setMask(*m_hWindowRegion);

    InstallFaceSubstitutes();
    m_titleFont = QFont(QStringLiteral("MS UI Gothic"));
    m_titleFont.setPixelSize(PixelHeightForPoints(*this, 120));
    m_titleLabel.setFont(m_titleFont);

    setWindowIcon(m_hIcon);

    ConfigureDropList(*m_pPickerList);

    const QColor transparent = MainResources::kTransparentColour;
    m_aboutButton.SetBitmaps(QImage(MainResources::kAboutBitmap), transparent);
    m_aboutButton.DrawBorder(false, true);
    m_closeButton.SetBitmaps(QImage(MainResources::kCloseBitmap), transparent);
    m_closeButton.DrawBorder(false, true);
    m_minimizeButton.SetBitmaps(QImage(MainResources::kMinimizeBitmap), transparent);
    m_minimizeButton.DrawBorder(false, true);

    m_mailLink.SetURL(kMailAddress);
    m_mailLink.SetUnderline(CHyperLink::Underline::Always);
    m_homeLink.SetURL(kHomePage);
    m_homeLink.SetUnderline(CHyperLink::Underline::Always);

    m_titleLabel.SetTextColor(kTitleText);
    m_titleLabel.SetBackColor(kSkinBlue);
    m_ssidLabel.SetBackColor(kSkinBlue);
    m_passwordLabel.SetBackColor(kSkinBlue);

    QPalette progressPalette = m_progress.palette();
    progressPalette.setColor(QPalette::Base, kSkinBlue);
    progressPalette.setColor(QPalette::Window, kSkinBlue);
    m_progress.setPalette(progressPalette);
}

bool CTolvaneDlg::TakeWlanInventory() {
    return ::TakeWlanInventory(*this);
}

void CTolvaneDlg::MakeFirstSelection() {
    // Start on the first network listed, so the user sees its SSID and saved password.
    if (m_pPickerList->GetItemCount() > 0) {
        m_ssidPicker.SetChosenText(m_pPickerList->GetItemText(0, 0));
        m_ssidPicker.SetChosenSsid(m_pPickerList->GetItemSsid(0));
    }
    m_ssidPicker.setFocus(Qt::OtherFocusReason);
    OnCbnSelchangeSsid();
}

void CTolvaneDlg::OnBnClickedRestart() {
    // The restart's waits keep the window painting; input meant for it meanwhile is
    // dropped (the confirmation and the final box, windows of their own, keep theirs).
    const CUserInputShutter shutter(*this);
    m_restart->OnBnClickedRestart();
}

void CTolvaneDlg::RaiseFromAnotherStart() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void CTolvaneDlg::OnCbnSelchangeSsid() {
    m_restart->OnCbnSelchangeSsid();
}

void CTolvaneDlg::SetTitleText(const std::string& text) {
    m_titleLabel.setText(QString::fromStdString(text));
}

void CTolvaneDlg::InsertPickerItem(int row, const std::string& text) {
    m_pPickerList->InsertItem(row, QString::fromStdString(text));
}

void CTolvaneDlg::SetPickerItemText(int row, int column, const std::string& text) {
    m_pPickerList->SetItemText(row, column, QString::fromStdString(text));
}

void CTolvaneDlg::SetPickerItemSsid(int row, const std::string& ssid) {
    m_pPickerList->SetItemSsid(row, QByteArray::fromStdString(ssid));
}

void CTolvaneDlg::ShowWlanErrorBox(const std::string& text) {
    RunMessageBox(QMessageBox::NoIcon, QStringLiteral("WLAN error"), QString::fromStdString(text));
}

std::string CTolvaneDlg::SsidText() const {
    return m_ssidPicker.SsidBytes().toStdString();
}

std::string CTolvaneDlg::PasswordText() const {
    return m_passwordEdit.text().toStdString();
}

void CTolvaneDlg::SetPasswordText(const std::string& text) {
    m_passwordEdit.setText(QString::fromStdString(text));
}

void CTolvaneDlg::ReleaseFocusBeforeDisabling(QWidget& control) {
    // Disabling the window's focused control would pass the focus on to the next
    // one, the picker, and the picker losing it again (to the final message) would
    // recall a saved password over the one the user typed. The window itself holds
    // the focus meanwhile; the restart button gets it back when the run has ended.
    // Asked of the window, not of the control: right after the confirmation closes
    // the window manager may not have activated the window again yet.
    if (focusWidget() == &control) {
        setFocus(Qt::OtherFocusReason);
        m_bFocusReleasedForRun = true;
    }
}

void CTolvaneDlg::EnableRestartButton(bool enable) {
    if (!enable)
        ReleaseFocusBeforeDisabling(m_restartButton);
    m_restartButton.setEnabled(enable);
    if (enable && m_bFocusReleasedForRun) {
        m_bFocusReleasedForRun = false;
        m_restartButton.setFocus(Qt::OtherFocusReason);
    }
}

void CTolvaneDlg::EnablePasswordField(bool enable) {
    if (!enable)
        ReleaseFocusBeforeDisabling(m_passwordEdit);
    m_passwordEdit.setEnabled(enable);
}

void CTolvaneDlg::SetProgressRange(int lower, int upper) {
    m_progress.setRange(lower, upper);
}

void CTolvaneDlg::SetProgressPosition(int position) {
    m_progress.setValue(position);
}

bool CTolvaneDlg::ConfirmRestart(const std::string& ssid) {
    return CMsgDlg::Confirm(this, m_networkLists, ssid);
}

bool CTolvaneDlg::ConfirmRestartWithNote(const std::string& ssid, const std::string& note) {
    return CMsgDlg::Confirm(this, m_networkLists, ssid, note);
}

void CTolvaneDlg::ShowInformation(const std::string& text, const std::string& caption) {
    RunMessageBox(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text));
}

void CTolvaneDlg::ShowWarning(const std::string& text, const std::string& caption) {
    RunMessageBox(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text));
}

void CTolvaneDlg::OnBnClickedAbout() {
    CAboutBox::Show(this);
}

void CTolvaneDlg::OnBnClickedMinimize() {
    showMinimized();
}

void CTolvaneDlg::OnBnClickedClose() {
    // A restart in progress runs to its end, and so does the start-up inventory, which
    // is still filling the network lists; the window closes only after them.
    if (m_starting || m_restart->IsRunning())
        return;
    m_networkLists.clear();
    done(kIdCancel);
}

bool CTolvaneDlg::PreTranslateMessage(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Escape;
}

bool CTolvaneDlg::eventFilter(QObject* watched, QEvent* event) {
    if (PreTranslateMessage(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CTolvaneDlg::paintEvent(QPaintEvent* event) {
    if (m_hSkinBitmap.isNull()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_hSkinBitmap);
}

void CTolvaneDlg::closeEvent(QCloseEvent* event) {
    // The window manager's close request ends the window the same way as the close button.
    event->ignore();
    if (isVisible())
        OnBnClickedClose();
}

void CTolvaneDlg::reject() {
    // QDialog rejects on Escape; only OnBnClickedClose may end this window.
}
