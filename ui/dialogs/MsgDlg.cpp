#include "ui/dialogs/MsgDlg.h"

#include "res/dialogs/MsgDlgTemplate.h"
#include "ui/controls/FaceFonts.h"
#include "ui/kits/xpstyle/XPStyleButtonST.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

namespace {
constexpr int kHoverLighten = 30;
constexpr int kMessageCellHeight = 15;

QString ControlName(int id) {
    return QString::number(id);
}

// The message font is asked for by its cell height (ascent plus descent) of 15
// pixels, as a dialog's logical font gives it. Qt sizes fonts by the em, so take the
// largest em whose cell still fits.
QFont MessageFont() {
    QFont font(ResolvedFace(QStringLiteral("メイリオ")));
    font.setWeight(QFont::Medium);
    for (int pixels = kMessageCellHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= kMessageCellHeight)
            break;
    }
    return font;
}

QPixmap LoadDialogIcon(int id) {
    return QPixmap(QStringLiteral(":/dialogs/icon%1.png").arg(id));
}
} // namespace

CMsgDlg::CMsgDlg(std::string ssid, const NetworkLists& networkLists, QWidget* pMainDlg)
    : QDialog(pMainDlg,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pMainDlg(pMainDlg), m_networkLists(networkLists), m_strSsid(std::move(ssid)) {
    InstallFaceSubstitutes();
    CreateFromTemplate();
}

CMsgDlg::~CMsgDlg() {
    // The buttons outlive this object's members (QWidget deletes its children
    // later), so they must stop using the theme helper first.
    for (CXPStyleButtonST* button : {m_btnOK, m_btnCancel})
        if (button)
            button->SetThemeHelper(nullptr);
}

void CMsgDlg::CreateFromTemplate() {
    using namespace MsgDlgTemplate;
    setWindowTitle(QString::fromUtf8(kCaption));
    setFont(QFont(ResolvedFace(QString::fromUtf8(kFontFace)), kFontPoints));
    setFixedSize(DialogRectToPixels(kRect, kBaseUnits).size());

    // Created in template order, which is also the tab order.
    for (const DialogControlTemplate& control : kControls) {
        QWidget* widget = nullptr;
        if (QLatin1String(control.className) == QLatin1String("button")) {
            auto* button = new CXPStyleButtonST(this);
            button->setText(QString::fromUtf8(control.text));
            button->setDefault(control.defaultButton);
            // Enter presses the focused button, else the default one (Cancel), as
            // push buttons in a dialog always have.
            button->setAutoDefault(true);
            if (control.id == kIdOk)
                connect(button, &QPushButton::clicked, this, &CMsgDlg::accept);
            else if (control.id == kIdCancel)
                connect(button, &QPushButton::clicked, this, &CMsgDlg::reject);
            widget = button;
        } else {
            auto* label = new QLabel(QString::fromUtf8(control.text), this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            widget = label;
        }
        widget->setObjectName(ControlName(control.id));
        widget->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::NoFocus);
        widget->setGeometry(DialogRectToPixels(control.rect, kBaseUnits));
    }
}

void CMsgDlg::DoDataExchange() {
    m_stcMessage = findChild<QLabel*>(ControlName(MsgDlgTemplate::kIdMessage));
    m_btnCancel = findChild<CXPStyleButtonST*>(ControlName(MsgDlgTemplate::kIdCancel));
    m_btnOK = findChild<CXPStyleButtonST*>(ControlName(MsgDlgTemplate::kIdOk));
}

bool CMsgDlg::OnInitDialog() {
    DoDataExchange();

    m_btnOK->SetThemeHelper(&m_themeHelper);
    m_btnOK->SetIcon(LoadDialogIcon(MsgDlgTemplate::kIconOk));
    m_btnOK->OffsetColor(CXPStyleButtonST::BTNST_COLOR_BK_IN, kHoverLighten);

    m_btnCancel->SetThemeHelper(&m_themeHelper);
    m_btnCancel->SetIcon(LoadDialogIcon(MsgDlgTemplate::kIconCancel));
    m_btnCancel->OffsetColor(CXPStyleButtonST::BTNST_COLOR_BK_IN, kHoverLighten);

    m_fontMessage = MessageFont();
    m_stcMessage->setFont(m_fontMessage);

    m_strDetails = FindDetails(m_networkLists, m_strSsid);

    // Plain text: an SSID is outside input and must never be read as markup.
    m_stcMessage->setTextFormat(Qt::PlainText);
    m_stcMessage->setWordWrap(true);
    m_stcMessage->setText(
        QString::fromStdString(m_strNote.empty() ? m_strDetails : m_strNote + "\n\n" + m_strDetails));
    return true;
}

std::string CMsgDlg::FindDetails(const NetworkLists& networkLists, const std::string& ssid) {
    std::string details;
    for (const auto& list : networkLists) {
        for (const NetworkRecord& record : list) {
            if (record.ssid == ssid) {
                details = record.details;
                break;
            }
        }
    }
    return details;
}

int CMsgDlg::DoModal() {
    OnInitDialog();
    return exec();
}

bool CMsgDlg::Confirm(QWidget* parent, const NetworkLists& networkLists, const std::string& ssid,
                      const std::string& note) {
    CMsgDlg dialog(ssid, networkLists, parent);
    dialog.SetNote(note);
    return dialog.DoModal() == IDOK;
}

void CMsgDlg::accept() {
    done(IDOK);
}

// Escape and the close box arrive here as well as the Cancel button.
void CMsgDlg::reject() {
    done(IDCANCEL);
}
