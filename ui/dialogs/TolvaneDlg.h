#pragma once

#include "restart/RestartView.h"
#include "ui/controls/CColorStatic.h"
#include "ui/controls/CEditFlat.h"
#include "ui/controls/CXPButton.h"
#include "ui/dialogs/RestartInputCheck.h"
#include "ui/kits/CButtonST.h"
#include "ui/kits/CHyperLink.h"
#include "ui/picker/CListComboBox.h"
#include "wlan/InventoryView.h"
#include "wlan/NetworkRecord.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegion>
#include <memory>
#include <optional>

class CComboListCtrlExt;
class CRestartController;

// The main window: a frameless dialog painted with the skin bitmap and shaped by
// it. Its initialisation drives the whole start-up: bind the controls, set the
// window up, take the Wi-Fi inventory, make the first selection.
class CTolvaneDlg : public QDialog, public IInventoryView, public IRestartView {
    Q_OBJECT
public:
    explicit CTolvaneDlg(QWidget* parent = nullptr);
    ~CTolvaneDlg() override;

    // Initialises the window, then runs it modally until OnBnClickedClose ends it.
    int DoModal();

    const NetworkLists& networkLists() const { return m_networkLists; }

    // Another start of the program asked for this window: bring it to the front.
    void RaiseFromAnotherStart();

    static inline const QString kProgramName = QStringLiteral("Tolvane");
    // The window's size in logical pixels, the same on every start.
    static QSize WindowSize();
    static inline const QString kHomePage = QStringLiteral("https://tolvane.example.org/");
    static inline const QString kMailAddress = QStringLiteral("mailto:support@tolvane.example.org");

public slots:
    void OnBnClickedRestart();
    void OnCbnSelchangeSsid();
    void OnBnClickedMinimize();
    void OnBnClickedClose();
    void OnBnClickedAbout();

    // What the inventory writes into the window.
    void SetTitleText(const std::string& text) override;
    void InsertPickerItem(int row, const std::string& text) override;
    void SetPickerItemText(int row, int column, const std::string& text) override;
    void SetPickerItemSsid(int row, const std::string& ssid) override;
    NetworkLists& GetNetworkLists() override { return m_networkLists; }
    void NoteInterfaceNotReady() override { m_interfaceNotReady = true; }
    void ShowWlanErrorBox(const std::string& text) override;

    // What the restart sequence and the password recall read and set.
    std::string SsidText() const override;
    std::string PasswordText() const override;
    void SetPasswordText(const std::string& text) override;
    void EnableRestartButton(bool enable) override;
    void EnablePasswordField(bool enable) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPosition(int position) override;
    bool ConfirmRestart(const std::string& ssid) override;
    bool ConfirmRestartWithNote(const std::string& ssid, const std::string& note) override;
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;

protected:
    // Returns false when it set the keyboard focus itself.
    virtual bool OnInitDialog();
    void DoDataExchange();
    void SetUpWindow();
    // Accessible names and descriptions, labels tied to their fields.
    void NameControls();
    // Tells the picker rows of one SSID apart for a screen reader.
    void DescribePickerRows();
    // Returns false when the WLAN service could not be surveyed at all.
    bool TakeWlanInventory();
    void MakeFirstSelection();
    // Says in the title line what keeps Wi-Fi away: no interface, the radio off.
    void TellWhatKeepsWifiAway();
    void PlaceOnScreen();
    // Where the window goes in the screen's available area.
    static QRect PlacedWithin(QRect window, const QRect& area);
    void ReleaseFocusBeforeDisabling(QWidget& control);
    // Why a restart with the picker's SSID and the password field's key cannot work;
    // none when it may run.
    std::optional<QString> RestartInputProblem() const;
    NetworkSecurity ChosenNetworkSecurity(const QByteArray& ssid) const;
    // The text with a break allowed in every long run of characters without spaces.
    static QString WrappableText(const QString& text);
    // A message box owned by the window with an OK button, run modally; its text
    // wraps within the screen.
    void RunMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text);
    // Shows the window and returns once it is painted (or after kExposeWaitMs).
    void ShowAtOnce();
    static constexpr int kExposeWaitMs = 2000;

    // The key filter, ahead of the dialog's own key handling: Escape is dropped,
    // Enter goes to the focused control as an ordinary key.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    // Filled by the survey, read by the confirmation, released by OnBnClickedClose.
    NetworkLists m_networkLists;
    // The inventory found an interface not ready (its radio off).
    bool m_interfaceNotReady = false;

    QImage m_hSkinBitmap;
    std::optional<QRegion> m_hWindowRegion;
    // The picker's drop-down, made before the controls are bound so that binding
    // the picker creates its window; an owned pop-up of this window from then on.
    std::unique_ptr<CComboListCtrlExt> m_pPickerList;
    QIcon m_hIcon;
    QFont m_titleFont;

    CButtonST m_aboutButton;
    CButtonST m_closeButton;
    CButtonST m_minimizeButton;
    CHyperLink m_mailLink;
    CHyperLink m_homeLink;
    CListComboBox m_ssidPicker;
    CXPButton m_restartButton;
    QProgressBar m_progress;
    CEditFlat m_passwordEdit;
    CColorStatic m_titleLabel;
    CColorStatic m_ssidLabel;
    CColorStatic m_passwordLabel;

    std::unique_ptr<CRestartController> m_restart;
    bool m_bFocusReleasedForRun = false; // a run's disabling took the focus from a control
    // From the window's showing until the first selection is done.
    bool m_starting = false;
    // Where the pointer holds the window while it is dragged by the program itself.
    std::optional<QPoint> m_dragOffset;
};
