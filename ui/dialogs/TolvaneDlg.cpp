#include "TolvaneDlg.h"

#include "base/Wipe.h"
#include "res/dialogs/DialogTemplate.h"
#include "res/main/MainResources.h"
#include "res/templates/MainWindowTemplate.h"
#include "restart/RestartController.h"
#include "ui/controls/FaceFonts.h"
#include "ui/dialogs/AboutBox.h"
#include "ui/dialogs/MsgDlg.h"
#include "ui/dialogs/RestartInputCheck.h"
#include "ui/dialogs/UserInputShutter.h"
#include "ui/dialogs/WindowRegion.h"
#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/DropListLayout.h"
#include "wlan/WlanApi.h"
#include "wlan/WlanInventory.h"
#include "wlan/WlanReasonCodes.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace {

using namespace MainWindowTemplate;

constexpr int kIdCancel = 2;
// The picker's "Security" and "Auth Algorithm" columns.
constexpr int kSecurityColumn = 3;
constexpr int kAuthColumn = 4;
const QColor kSkinBlue(175, 199, 223);
const QColor kTitleText(0, 0, 255);

constexpr DialogBaseUnits kBaseUnits{kBaseUnitX, kBaseUnitY};

const Control& TemplateControl(ControlId id) {
    for (const Control& control : kControls)
        if (control.id == id)
            return control;
    Q_UNREACHABLE();
}

// Whether a network's block of log lines names a saved profile: its "Profile Name"
// line has a name after the colon.
bool HasProfileName(const std::string& details) {
    static const std::string kLine = "  Profile Name[";
    const size_t at = details.find(kLine);
    if (at == std::string::npos)
        return false;
    const size_t colon = details.find("]: ", at);
    const size_t end = details.find('\n', at);
    return colon != std::string::npos && colon + 3 < end && end != std::string::npos;
}

// The reason code of a network's "Not connectable" line; 0 when it is connectable.
uint32_t NotConnectableReason(const std::string& details) {
    static const std::string kLine = "Not connectable WLAN_REASON_CODE value[";
    const size_t at = details.find(kLine);
    if (at == std::string::npos)
        return 0;
    const size_t colon = details.find("]: ", at);
    if (colon == std::string::npos)
        return 0;
    return static_cast<uint32_t>(std::strtoul(details.c_str() + colon + 3, nullptr, 10));
}

// Point sizes are meant for the screen's logical resolution, as the platform sizes
// a font for the window's drawing context.
int PixelHeightForPoints(const QWidget& widget, int tenthsOfAPoint) {
    return (tenthsOfAPoint * widget.logicalDpiY() + 360) / 720;
}

} // namespace

QString CTolvaneDlg::WrappableText(const QString& text) {
    // A box wraps its text at spaces (and between Japanese characters) but never
    // inside a long run of other characters: a pasted 200-character SSID made a box
    // wider than the screen, its end cut off. A zero-width space every few characters
    // of such a run lets it wrap there too, and shows nothing.
    constexpr int kRunBeforeBreak = 16;
    QString wrappable;
    wrappable.reserve(text.size() + text.size() / kRunBeforeBreak);
    int run = 0;
    for (const QChar c : text) {
        if (run >= kRunBeforeBreak && !c.isLowSurrogate()) {
            wrappable += QChar(0x200B);
            run = 0;
        }
        wrappable += c;
        // Japanese text may break between any two of its characters already.
        const bool breaksAnyway = c.isSpace() || c.unicode() >= 0x2E80;
        run = breaksAnyway ? 0 : run + 1;
    }
    return wrappable;
}

void CTolvaneDlg::RunMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, WrappableText(text), QMessageBox::Ok, this);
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
    // The window has no caption bar, but window managers, taskbars and screen
    // readers name it by its title.
    setWindowTitle(kProgramName);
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
    // The inventory runs on this thread next: it keeps the window painting while it
    // waits for NetworkManager, but not while it works, so the window has to be on the
    // screen, painted, before it begins. The first expose paints it; the timer only
    // bounds the wait where no expose comes (a window manager that keeps it unmapped).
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
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(PlacedWithin(QRect(QPoint(0, 0), size()), screen->availableGeometry()).topLeft());
}

QRect CTolvaneDlg::PlacedWithin(QRect window, const QRect& area) {
    // Centred, but never beyond the area's edges (a panel, the screen's end): with a
    // large scale factor the centred window began left of the screen and its About
    // and close buttons could not be reached. A window larger than the area starts
    // at its top-left corner, where the title and the fields begin; a drag on its
    // background brings the rest into view.
    window.moveCenter(area.center());
    window.moveLeft(qMax(area.left(), qMin(window.left(), area.right() + 1 - window.width())));
    window.moveTop(qMax(area.top(), qMin(window.top(), area.bottom() + 1 - window.height())));
    return window;
}

void CTolvaneDlg::mousePressEvent(QMouseEvent* event) {
    // A press here is on the window's own background (the controls take theirs):
    // it moves the window, which has no caption bar to be dragged by.
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    event->accept();
    // The window manager moves it where it can (as by a caption bar, snapping and
    // all); elsewhere the window follows the pointer itself.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CTolvaneDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void CTolvaneDlg::mouseReleaseEvent(QMouseEvent* event) {
    m_dragOffset.reset();
    QDialog::mouseReleaseEvent(event);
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
    DescribePickerRows();
    if (surveyed)
        TellWhatKeepsWifiAway();
    if (surveyed)
        MakeFirstSelection();
    m_starting = false;
    return !surveyed;
}

QSize CTolvaneDlg::WindowSize() {
    return {DialogUnitsToPixels(kWidth, kBaseUnitX, 4) + 2, DialogUnitsToPixels(kHeight, kBaseUnitY, 8) + 2};
}

void CTolvaneDlg::DoDataExchange() {
    resize(WindowSize());
    QFont templateFont(ResolvedFace(QStringLiteral("MS Sans Serif")));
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

void CTolvaneDlg::NameControls() {
    // What a screen reader says of each control, in the window's own words. The
    // labels are tied to their fields, so a field is also announced with its label.
    setAccessibleDescription(QStringLiteral("Wi-Fiを再起動して、選んだネットワークにつなぎ直します。"));
    m_ssidLabel.setBuddy(&m_ssidPicker);
    m_passwordLabel.setBuddy(&m_passwordEdit);
    m_ssidPicker.setAccessibleName(QStringLiteral("再起動するWiFiのSSID"));
    m_ssidPicker.setAccessibleDescription(
        QStringLiteral("一覧から選ぶか、SSIDを入力します。下矢印キーかF4キーで一覧を開きます。"));
    m_ssidPicker.lineEdit()->setAccessibleName(QStringLiteral("SSID"));
    m_passwordEdit.setAccessibleName(QStringLiteral("パスワード"));
    m_passwordEdit.setAccessibleDescription(QStringLiteral("選んだネットワークのパスワードです。"));
    m_restartButton.setAccessibleDescription(QStringLiteral("確認のあと、Wi-Fiを再起動します。"));
    m_progress.setAccessibleName(QStringLiteral("再起動の進み具合"));
    m_aboutButton.setAccessibleName(QStringLiteral("バージョン情報"));
    m_minimizeButton.setAccessibleName(QStringLiteral("最小化"));
    m_closeButton.setAccessibleName(QStringLiteral("閉じる"));
    m_mailLink.setAccessibleDescription(QStringLiteral("メールを書きます。"));
    m_homeLink.setAccessibleDescription(QStringLiteral("ホームページを開きます。"));
    m_pPickerList->setAccessibleName(QStringLiteral("見えているネットワークの一覧"));
}

void CTolvaneDlg::DescribePickerRows() {
    // An SSID usually has two rows, one for its saved profile and one as seen in the
    // air, with the same texts: the description tells them apart. The rows follow the
    // survey's records that have an SSID, in order; a record of a saved profile names it.
    int row = 0;
    for (const std::vector<NetworkRecord>& networks : m_networkLists) {
        for (const NetworkRecord& network : networks) {
            if (network.ssid.empty())
                continue;
            m_pPickerList->SetItemDescription(row++, HasProfileName(network.details)
                                                         ? QStringLiteral("保存されたプロファイル")
                                                         : QStringLiteral("電波で見つかったネットワーク"));
        }
    }
}

void CTolvaneDlg::SetUpWindow() {
    if (m_hWindowRegion)
        setMask(*m_hWindowRegion);

    m_titleFont = QFont(ResolvedFace(QStringLiteral("MS UI Gothic")));
    m_titleFont.setPixelSize(PixelHeightForPoints(*this, 120));
    m_titleLabel.setFont(m_titleFont);

    setWindowIcon(m_hIcon);

    ConfigureDropList(*m_pPickerList);
    NameControls();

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
    if (m_restart->IsRunning())
        return;
    if (const std::optional<QString> problem = RestartInputProblem()) {
        // Nothing runs, and the SSID and password stay as typed for the user to mend.
        ShowWarning(problem->toStdString(), CRestartController::kAttemptedCaption);
        return;
    }
    // The restart's waits keep the window painting; input meant for it meanwhile is
    // dropped (the confirmation and the final box, windows of their own, keep theirs).
    const CUserInputShutter shutter(*this);
    m_restart->OnBnClickedRestart();
}

NetworkSecurity CTolvaneDlg::ChosenNetworkSecurity(const QByteArray& ssid) const {
    // The profile row and the in-the-air row of one SSID normally agree; where the
    // rows of an SSID disagree the key is left to the restart to judge.
    std::optional<NetworkSecurity> found;
    for (int row = 0; row < m_pPickerList->GetItemCount(); ++row) {
        if (m_pPickerList->GetItemSsid(row) != ssid)
            continue;
        const NetworkSecurity security = SecurityOfRow(m_pPickerList->GetItemText(row, kSecurityColumn),
                                                       m_pPickerList->GetItemText(row, kAuthColumn));
        if (found && *found != security)
            return NetworkSecurity::Unknown;
        found = security;
    }
    return found.value_or(NetworkSecurity::Unknown);
}

std::optional<QString> CTolvaneDlg::RestartInputProblem() const {
    const QByteArray ssid = m_ssidPicker.SsidBytes();
    std::string key = PasswordText();
    std::optional<QString> problem = ::RestartInputProblem(ssid, key, ChosenNetworkSecurity(ssid));
    WipeString(key);
    return problem;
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
    const QString description = QString::fromStdString(text);
    m_titleLabel.setText(description);
    setWindowTitle(description.isEmpty() ? kProgramName : kProgramName + QStringLiteral(" - ") + description);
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
    QString shown = QString::fromStdString(text);
    // The service's error number is the platform's; the user is told in their terms
    // what it means here: no NetworkManager answers on the system bus.
    const std::string notRunning =
        "WlanOpenHandle failed with error: " + std::to_string(kWlanErrorServiceNotActive);
    if (text.rfind(notRunning, 0) == 0 &&
        text.find_first_not_of('\n', notRunning.size()) == std::string::npos)
        shown =
            shown.trimmed() + QStringLiteral("\n\nNetworkManagerが動いていません。Wi-Fiの一覧を読めないため、"
                                             "再起動もできません。NetworkManagerを起動してから、"
                                             "もう一度お試しください。");
    RunMessageBox(QMessageBox::NoIcon, QStringLiteral("WLAN error"), shown);
}

void CTolvaneDlg::TellWhatKeepsWifiAway() {
    // The title line says so when there is nothing to restart onto: no Wi-Fi
    // interface at all, or the radio switched off: every network seen is then not
    // connectable for that reason, or, as NetworkManager has it, none is listed and
    // the interface is not ready.
    if (m_networkLists.empty()) {
        m_titleLabel.setText(QStringLiteral("Wi-Fiのインターフェイスが見つかりません"));
        return;
    }
    bool seen = false;
    for (const std::vector<NetworkRecord>& networks : m_networkLists) {
        for (const NetworkRecord& network : networks) {
            if (NotConnectableReason(network.details) != kWlanReasonRadioOff)
                return;
            seen = true;
        }
    }
    if (seen || m_interfaceNotReady)
        m_titleLabel.setText(m_titleLabel.text() + QStringLiteral("：Wi-Fiがオフになっています"));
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
