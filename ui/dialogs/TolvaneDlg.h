#pragma once

#include "wlan/NetworkRecord.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The main window. Its initialisation drives the whole start-up: bind the
// controls, set the window up, take the Wi-Fi inventory, make the first selection.
class CTolvaneDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTolvaneDlg(QWidget* parent = nullptr);
    ~CTolvaneDlg() override;

    // Initialises the window, then runs it modally until OnBnClickedClose ends it.
    int DoModal();

    const NetworkLists& networkLists() const { return m_networkLists; }

public slots:
    void OnBnClickedClose();

protected:
    // Returns false when it set the keyboard focus itself.
    virtual bool OnInitDialog();
    void DoDataExchange();
    void SetUpWindow();
    // Returns false when the WLAN service could not be surveyed at all.
    bool TakeWlanInventory();
    void MakeFirstSelection();

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    NetworkLists m_networkLists;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
};
