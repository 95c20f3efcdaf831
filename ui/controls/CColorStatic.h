#pragma once

#include <QBrush>
#include <QColor>
#include <QLabel>

// A text label with a text colour and a background colour of its own. The text,
// its alignment and its font stay the label's.
class CColorStatic : public QLabel {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    explicit CColorStatic(const QString& text, QWidget* parent = nullptr);

    // Each setter repaints the label at once.
    void SetTextColor(const QColor& colour);
    void SetBackColor(const QColor& colour);

    QColor TextColor() const { return m_clrText; }
    QColor BackColor() const { return m_clrBack; }
    // The one brush the label's background is filled with, always of the background colour.
    const QBrush& CtlColor() const { return m_brBack; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QBrush m_brBack;
    QColor m_clrBack;
    QColor m_clrText;
};
