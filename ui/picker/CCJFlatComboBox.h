#pragma once

#include <QColor>
#include <QComboBox>
#include <QTimer>

#include <optional>

class QEvent;
class QKeyEvent;

// An editable combo box with a flat look: its frame is drawn flat while the
// pointer is away and raised while the pointer is over it or it has the focus.
// Typed text is completed against the entries. After every edit and whenever it
// loses the focus it emits cbnSelChange, as the standard selection change does,
// so that the main window loads the password saved for the SSID now shown.
class CCJFlatComboBox : public QComboBox {
    Q_OBJECT
public:
    enum FlatState { FlatNormal = 1, FlatRaised = 2, FlatPressed = 3 };

    explicit CCJFlatComboBox(QWidget* parent = nullptr);

    // Draws the frame in the given state at once.
    void DrawFlatFrame(int state, const QColor& topLeft, const QColor& bottomRight);

    // The hover check, run on every tick of a combo timer.
    virtual void OnTimer(int nIDEvent);

    // The part of the combo that shows the text (left of the drop button).
    QRect EditFieldRect() const;

    bool IsButtonHeld() const { return m_bButtonHeld; }
    bool IsRaised() const { return m_bRaised; }
    bool IsFocused() const { return m_bFocused; }

signals:
    // The SSID shown may have changed: the combo's own entry was chosen by hand,
    // its text was edited, or it lost the focus. Connected directly, the receiver
    // runs before the combo changes its look (on focus loss, while it still
    // counts as focused).
    void cbnSelChange();

protected:
    // Key handling ahead of the combo's own; true means the key is dropped.
    virtual bool PreTranslateMessage(QEvent* event);
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void OnSetFocus();
    void OnKillFocus();
    void OnEditUpdate();
    void OnSysColorChange();
    void StopTimer(int nIDEvent);
    // The default processing of a left-button press, after the held flag is set:
    // the combo's own. A subclass may replace it (the picker opens its drop-down).
    virtual void PassPressOn(QMouseEvent* event);

    int m_nArrowWidth;
    bool m_bButtonHeld = false;
    bool m_bRaised = false;
    bool m_bFocused = false;
    bool m_bCompleteTyping = true;
    // The edit under way deletes (BackSpace, Delete, cut): it is not completed, or
    // the deleted part would come straight back. The next typed character clears it.
    bool m_bDeleting = false;
    // An input method is composing text in the field (its pre-edit shows): setting
    // the text now would throw the composition away.
    bool m_bComposing = false;
    QColor m_clrHighlight;
    QColor m_clrShadow;
    QColor m_clrFace;
    QTimer m_timer1{this}; // hover tracking, 10 ms

private:
    struct Frame {
        int state;
        QColor topLeft;
        QColor bottomRight;
    };
    void PaintFlatFrame(QPainter& painter, const Frame& frame) const;
    void PaintFace(QPainter& painter) const;
    void PlaceEditField();
    // Keeps m_bDeleting and m_bComposing up to date; the keys and compositions come
    // to the combo (which hands them to its field) or to the field itself.
    void NoteEditInput(QEvent* event);

    std::optional<Frame> m_requestedFrame; // a frame asked for by DrawFlatFrame, for the next paint
};
