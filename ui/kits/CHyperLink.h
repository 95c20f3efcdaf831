#pragma once

#include <QLabel>

#include <functional>

// A link label: its text in link colours on the window's own background, the URL
// as its tool tip, a hand cursor, and a click that opens the URL with the
// desktop's handler for it, with a warning box when no handler takes it.
class CHyperLink : public QLabel {
    Q_OBJECT
public:
    enum class Underline { Never, Hover, Always };

    // Shows the failure to open a URL; the default is a warning box over the link.
    using WarningBox = std::function<void(CHyperLink& link, const QString& url)>;

    static inline const QColor kLinkColour{0, 0, 238};
    static inline const QColor kVisitedColour{85, 26, 139};
    static inline const QColor kHoverColour{255, 0, 0};

    explicit CHyperLink(QWidget* parent = nullptr);
    explicit CHyperLink(const QString& text, QWidget* parent = nullptr);

    // The link's target; a label without text of its own shows it.
    void SetURL(const QString& url);
    QString GetURL() const { return m_url; }
    void SetUnderline(Underline mode);
    Underline GetUnderline() const { return m_underline; }
    void SetVisited(bool visited);
    bool GetVisited() const { return m_bVisited; }
    bool IsHovered() const { return m_bOverControl; }
    // The colour the text shows in the link's present state.
    QColor CurrentColour() const;

    // Opens the URL through the desktop; on failure shows the warning box. Returns
    // whether the URL was opened.
    bool GotoURL();
    void SetWarningBox(WarningBox box) { m_warningBox = std::move(box); }

signals:
    void Opened(const QString& url);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyLook();
    static void ShowWarningBox(CHyperLink& link, const QString& url);

    QString m_url;
    Underline m_underline = Underline::Hover;
    bool m_bVisited = false;
    bool m_bOverControl = false;
    bool m_bPressed = false;
    WarningBox m_warningBox = &CHyperLink::ShowWarningBox;
};
