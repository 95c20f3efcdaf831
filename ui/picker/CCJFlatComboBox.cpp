#include "ui/picker/CCJFlatComboBox.h"

#include "ui/controls/SystemMetrics.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <iterator>

namespace {
constexpr int kHoverTimer = 1;
constexpr int kHoverPeriodMs = 10;
constexpr int kEditInset = 3; // the frame rings take three pixels on each side

// A one-pixel frame just inside (left, top)-(right, bottom), right and bottom
// exclusive: top and left edges in one colour, right and bottom in the other.
void Frame3d(QPainter& painter, int left, int top, int right, int bottom, const QColor& topLeft,
             const QColor& bottomRight) {
    const int cx = right - left;
    const int cy = bottom - top;
    if (cx <= 0 || cy <= 0)
        return;
    painter.fillRect(QRect(left, top, cx - 1, 1), topLeft);
    painter.fillRect(QRect(left, top, 1, cy - 1), topLeft);
    painter.fillRect(QRect(right - 1, top, 1, cy), bottomRight);
    painter.fillRect(QRect(left, bottom - 1, cx, 1), bottomRight);
}
} // namespace

CCJFlatComboBox::CCJFlatComboBox(QWidget* parent)
    : QComboBox(parent), m_nArrowWidth(SystemMetrics::SM_CXHTHUMB) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // Enter does not add the typed text as an entry
    setCompleter(nullptr);                // completion is our own, on every edit
    setMouseTracking(true);
    // A press on the drop button leaves the focus where it is; a press in the
    // text still focuses the combo (see eventFilter).
    setFocusPolicy(Qt::TabFocus);
    lineEdit()->installEventFilter(this);
    m_timer1.setObjectName(QStringLiteral("timer1"));
    connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer(kHoverTimer); });
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { OnEditUpdate(); });
    connect(this, &QComboBox::activated, this, &CCJFlatComboBox::cbnSelChange);
    OnSysColorChange();
    PlaceEditField();
}

QRect CCJFlatComboBox::EditFieldRect() const {
    return QRect(kEditInset, kEditInset, qMax(0, width() - m_nArrowWidth - 2 * kEditInset),
                 qMax(0, height() - 2 * kEditInset));
}

void CCJFlatComboBox::PlaceEditField() {
    // The combo would lay its text field out by the style; ours sits inside the
    // flat frame, left of the drop-button strip.
    if (lineEdit() && lineEdit()->geometry() != EditFieldRect())
        lineEdit()->setGeometry(EditFieldRect());
}

void CCJFlatComboBox::OnSysColorChange() {
    // Plain 8-bit colours, as the frame is drawn pixel by pixel.
    const QPalette system = QGuiApplication::palette();
    m_clrHighlight = QColor(system.color(QPalette::Light).rgb());
    m_clrShadow = QColor(system.color(QPalette::Dark).rgb());
    m_clrFace = QColor(system.color(QPalette::Button).rgb());
}

void CCJFlatComboBox::StopTimer(int nIDEvent) {
    if (nIDEvent == kHoverTimer)
        m_timer1.stop();
}

void CCJFlatComboBox::DrawFlatFrame(int state, const QColor& topLeft, const QColor& bottomRight) {
    if (!isVisible())
        return;
    m_requestedFrame = Frame{state, topLeft, bottomRight};
    repaint();
}

void CCJFlatComboBox::PaintFace(QPainter& painter) const {
    const bool enabled = isEnabled();
    painter.fillRect(rect(), enabled ? palette().color(QPalette::Base) : m_clrFace);
    const int w = width();
    const int h = height();
    const QRect strip(w - 2 - m_nArrowWidth, 2, m_nArrowWidth, h - 4);
    painter.fillRect(strip, m_clrFace);
    // The drop arrow: a small solid triangle in the middle of the strip.
    const QColor glyph = enabled ? QColor(Qt::black) : m_clrShadow;
    const QPoint centre = strip.center();
    for (int row = 0; row < 4; ++row)
        painter.fillRect(QRect(centre.x() - 3 + row, centre.y() - 1 + row, 7 - 2 * row, 1), glyph);
}

void CCJFlatComboBox::PaintFlatFrame(QPainter& painter, const Frame& frame) const {
    int left = 0;
    int top = 0;
    int right = width();
    int bottom = height();
    const bool enabled = isEnabled();
    Frame3d(painter, left, top, right, bottom, frame.topLeft, frame.bottomRight);

    ++left, ++top, --right, --bottom;
    const QColor ring = enabled ? m_clrFace : m_clrHighlight;
    Frame3d(painter, left, top, right, bottom, ring, ring);

    ++left, ++top, --right, --bottom;
    left = right - m_nArrowWidth; // the drop-button strip
    Frame3d(painter, left, top, right, bottom, m_clrFace, m_clrFace);

    ++left, ++top, --right, --bottom;
    Frame3d(painter, left, top, right, bottom, m_clrFace, m_clrFace);

    if (!enabled)
        return;
    switch (frame.state) {
    case FlatNormal:
        --top, ++bottom;
        Frame3d(painter, left, top, right, bottom, m_clrHighlight, m_clrHighlight);
        --left;
        Frame3d(painter, left, top, right, bottom, m_clrHighlight, m_clrHighlight);
        break;
    case FlatRaised:
        --top, ++bottom;
        Frame3d(painter, left, top, right, bottom, m_clrHighlight, m_clrShadow);
        break;
    case FlatPressed:
        --top, ++bottom;
        ++left, ++top, ++right, ++bottom;
        Frame3d(painter, left, top, right, bottom, m_clrShadow, m_clrHighlight);
        break;
    default:
        break;
    }
}

void CCJFlatComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFace(painter);
    Frame frame{FlatRaised, m_clrShadow, m_clrHighlight};
    if (m_requestedFrame) {
        frame = *m_requestedFrame;
        m_requestedFrame.reset();
    } else {
        const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
        if (!onScreen.contains(QCursor::pos()) && !m_bFocused)
            frame = Frame{FlatNormal, m_clrFace, m_clrFace};
    }
    PaintFlatFrame(painter, frame);
}

void CCJFlatComboBox::OnTimer(int) {
    const QPoint p = QCursor::pos();
    const QRect r(mapToGlobal(QPoint(0, 0)), size());
    if (m_bButtonHeld) {
        m_timer1.stop();
        if (m_bRaised) {
            DrawFlatFrame(FlatPressed, m_clrShadow, m_clrHighlight);
            m_bRaised = false;
        }
        return;
    }
    if (!r.contains(p) && !m_bFocused) {
        m_timer1.stop();
        if (m_bRaised) {
            DrawFlatFrame(FlatNormal, m_clrFace, m_clrFace);
            m_bRaised = false;
        }
        return;
    }
    if (!m_bRaised) {
        m_bRaised = true;
        DrawFlatFrame(FlatRaised, m_clrShadow, m_clrHighlight);
    }
}

void CCJFlatComboBox::mouseMoveEvent(QMouseEvent* event) {
    m_timer1.start(kHoverPeriodMs);
    OnTimer(kHoverTimer);
    QComboBox::mouseMoveEvent(event);
}

void CCJFlatComboBox::mousePressEvent(QMouseEvent* event) {
    m_bButtonHeld = true;
    // The pressed look shows at once, not only at the next pointer move: a click
    // with a still pointer would otherwise never show it.
    OnTimer(kHoverTimer);
    PassPressOn(event);
}

void CCJFlatComboBox::PassPressOn(QMouseEvent* event) {
    QComboBox::mousePressEvent(event);
}

void CCJFlatComboBox::mouseReleaseEvent(QMouseEvent* event) {
    m_bButtonHeld = false;
    update();
    QComboBox::mouseReleaseEvent(event);
}

void CCJFlatComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    OnSetFocus();
}

void CCJFlatComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    OnKillFocus();
}

void CCJFlatComboBox::OnSetFocus() {
    m_bFocused = true;
    DrawFlatFrame(FlatRaised, m_clrShadow, m_clrHighlight);
}

void CCJFlatComboBox::OnKillFocus() {
    // The main window reads the combo's text while the combo still counts as focused.
    emit cbnSelChange();
    m_bFocused = false;
    DrawFlatFrame(FlatNormal, m_clrFace, m_clrFace);
}

void CCJFlatComboBox::NoteEditInput(QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        // Seen before the field applies it: a pre-edit that replaces a selection
        // edits the text, and that edit must already count as composing.
        m_bComposing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        if (m_bComposing)
            m_bDeleting = false;
        return;
    }
    if (event->type() != QEvent::KeyPress)
        return;
    const QKeyEvent& key = *static_cast<QKeyEvent*>(event);
    static const QKeySequence::StandardKey kDeletions[] = {QKeySequence::Cut,
                                                           QKeySequence::Delete,
                                                           QKeySequence::Backspace,
                                                           QKeySequence::DeleteEndOfWord,
                                                           QKeySequence::DeleteStartOfWord,
                                                           QKeySequence::DeleteEndOfLine,
                                                           QKeySequence::DeleteCompleteLine};
    const bool deletes =
        key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete ||
        std::any_of(std::begin(kDeletions), std::end(kDeletions),
                    [&](QKeySequence::StandardKey sequence) { return key.matches(sequence); });
    if (deletes)
        m_bDeleting = true;
    else if (!key.text().isEmpty() && key.text().at(0).isPrint())
        m_bDeleting = false;
}

void CCJFlatComboBox::OnEditUpdate() {
    if (!m_bCompleteTyping)
        return;
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    // No completion of an empty field, of a deletion, or under an input method's
    // composition: each would put back text the user has just taken away or is
    // still writing. The main window still hears of the new text.
    if (text.isEmpty() || m_bDeleting || m_bComposing) {
        emit cbnSelChange();
        return;
    }
    const int n = static_cast<int>(text.size());
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();

    // The first entry that begins with the text, in any letter case, replaces it.
    const int found = findText(text, Qt::MatchStartsWith);
    if (found >= 0) {
        setCurrentIndex(found);
        edit->setText(itemText(found));
    } else {
        edit->setText(text);
        edit->setSelection(start, end - start);
    }
    // Keep a selection inside the typed text; otherwise select what the completion added.
    if (end < n) {
        edit->setSelection(start, end - start);
    } else {
        edit->setSelection(n, static_cast<int>(edit->text().size()) - n);
    }
    emit cbnSelChange();
}

bool CCJFlatComboBox::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Alt characters (menu mnemonics) are dropped.
    return (key->modifiers() & Qt::AltModifier) && !key->text().isEmpty();
}

bool CCJFlatComboBox::event(QEvent* event) {
    if (PreTranslateMessage(event))
        return true;
    NoteEditInput(event);
    return QComboBox::event(event);
}

bool CCJFlatComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            NoteEditInput(event);
            break;
        case QEvent::MouseButtonPress:
            setFocus(Qt::MouseFocusReason);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            PlaceEditField();
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CCJFlatComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        OnSysColorChange();
        break;
    case QEvent::StyleChange:
    case QEvent::FontChange:
        PlaceEditField();
        break;
    default:
        break;
    }
}

void CCJFlatComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    PlaceEditField();
}
