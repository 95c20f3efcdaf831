#include "TolvaneDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kIdCancel = 2;
}

CTolvaneDlg::CTolvaneDlg(QWidget* parent) : QDialog(parent, Qt::Window | Qt::FramelessWindowHint) {}

CTolvaneDlg::~CTolvaneDlg() = default;

int CTolvaneDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CTolvaneDlg::OnInitDialog() {
    DoDataExchange();
    SetUpWindow();
    if (!TakeWlanInventory())
        return true;
    MakeFirstSelection();
    return false;
}

void CTolvaneDlg::DoDataExchange() {
    m_titleLabel = new QLabel(QStringLiteral("スタティック"), this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setGeometry(16, 28, 533, 22);
    m_closeButton = new QPushButton(QStringLiteral("×"), this);
    m_closeButton->setGeometry(526, 2, 23, 18);
    connect(m_closeButton, &QPushButton::clicked, this, &CTolvaneDlg::OnBnClickedClose);
}

void CTolvaneDlg::SetUpWindow() {
    setFixedSize(567, 274);
}

bool CTolvaneDlg::TakeWlanInventory() {
    return true;
}

void CTolvaneDlg::MakeFirstSelection() {}

void CTolvaneDlg::OnBnClickedClose() {
    m_networkLists.clear();
    done(kIdCancel);
}

void CTolvaneDlg::closeEvent(QCloseEvent* event) {
    // The window manager's close request ends the window the same way as the close button.
    event->ignore();
    if (isVisible())
        OnBnClickedClose();
}

void CTolvaneDlg::keyPressEvent(QKeyEvent* event) {
    // Escape never closes the window; Enter never presses a button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTolvaneDlg::reject() {
    // QDialog rejects on Escape; only OnBnClickedClose may end this window.
}
