#include "ui/kits/CHyperLink.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>

CHyperLink::CHyperLink(QWidget* parent) : CHyperLink(QString(), parent) {}

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // The window behind shows through around the text.
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    ApplyLook();
}

void CHyperLink::SetURL(const QString& url) {
    m_url = url;
    setToolTip(url);
    if (text().isEmpty())
        setText(url);
}

void CHyperLink::SetUnderline(Underline mode) {
    m_underline = mode;
    ApplyLook();
}

void CHyperLink::SetVisited(bool visited) {
    m_bVisited = visited;
    ApplyLook();
}

QColor CHyperLink::CurrentColour() const {
    if (m_bOverControl)
        return kHoverColour;
    return m_bVisited ? kVisitedColour : kLinkColour;
}

void CHyperLink::ApplyLook() {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, CurrentColour());
    setPalette(colours);
    QFont linkFont = font();
    linkFont.setUnderline(m_underline == Underline::Always ||
                          (m_underline == Underline::Hover && m_bOverControl));
    setFont(linkFont);
    update();
}

void CHyperLink::enterEvent(QEnterEvent* event) {
    m_bOverControl = true;
    ApplyLook();
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
    m_bOverControl = false;
    m_bPressed = false;
    ApplyLook();
    QLabel::leaveEvent(event);
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
    m_bPressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release of the left button both over the link.
    const bool click =
        m_bPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_bPressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        GotoURL();
}

bool CHyperLink::GotoURL() {
    const QUrl url(m_url, QUrl::StrictMode);
    if (!url.isEmpty() && QDesktopServices::openUrl(url)) {
        SetVisited(true);
        emit Opened(m_url);
        return true;
    }
    m_warningBox(*this, m_url);
    return false;
}

void CHyperLink::ShowWarningBox(CHyperLink& link, const QString& url) {
    QMessageBox::warning(&link, QGuiApplication::applicationDisplayName(),
                         QStringLiteral("次のリンクを開けませんでした：\n%1").arg(url));
}
