#pragma once

#include "ui/kits/xpstyle/ThemeHelperST.h"
#include "wlan/NetworkRecord.h"

#include <QDialog>
#include <QFont>

#include <string>

class CXPStyleButtonST;
class QLabel;

// Asks whether the Wi-Fi restart should be attempted and shows what the survey
// saw of the chosen network. Only OK lets the restart go ahead; Cancel, Escape and
// the close box all answer Cancel. The password is never shown.
class CMsgDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 300;
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    // ssid: the picker's text; networkLists: the main window's survey results, read
    // once while the dialog initialises; pMainDlg: the owner the dialog centres on.
    CMsgDlg(std::string ssid, const NetworkLists& networkLists, QWidget* pMainDlg);
    ~CMsgDlg() override;

    // Initialises the dialog and runs it modally: IDOK or IDCANCEL.
    int DoModal();

    // The whole confirmation in one call: true only when the user pressed OK.
    static bool Confirm(QWidget* parent, const NetworkLists& networkLists, const std::string& ssid,
                        const std::string& note = std::string());

    // One more line for the user, shown above the network's details.
    void SetNote(std::string note) { m_strNote = std::move(note); }

    // The details of the network called ssid (exact bytes, case counting): within a
    // list the first match, and a match in a later list replaces an earlier one.
    // Empty when no record matches.
    static std::string FindDetails(const NetworkLists& networkLists, const std::string& ssid);

    const std::string& details() const { return m_strDetails; }

public slots:
    void accept() override;
    void reject() override;

protected:
    virtual bool OnInitDialog();
    void DoDataExchange();

private:
    void CreateFromTemplate();

    CThemeHelperST m_themeHelper;
    QWidget* m_pMainDlg;
    const NetworkLists& m_networkLists;
    std::string m_strSsid;
    std::string m_strDetails;
    std::string m_strNote;
    QLabel* m_stcMessage = nullptr;
    CXPStyleButtonST* m_btnOK = nullptr;
    CXPStyleButtonST* m_btnCancel = nullptr;
    QFont m_fontMessage;
};
