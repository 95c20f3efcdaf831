#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>

#include <cstdint>

// Hears every mouse-button press on the X11 screen while it watches, wherever it
// lands: on this program's windows, on another program's, on the desktop's
// background or a panel. The press is then passed on unchanged to whatever it was
// meant for. This is what lets the drop-down close on any click outside it as a
// pop-up does, without a pop-up's pointer grab, which would swallow the click a
// user makes on another program's window and leave that window inactive.
//
// It holds a passive grab of every button on the root window for the time it
// watches: each press reaches this program first (the pointer frozen for that
// moment) and is replayed at once, so the window manager and the clicked program
// see it as if nothing had been in between.
class CScreenPressWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit CScreenPressWatch(QObject* parent = nullptr);
    ~CScreenPressWatch() override;
    CScreenPressWatch(const CScreenPressWatch&) = delete;
    CScreenPressWatch& operator=(const CScreenPressWatch&) = delete;

    // False where there is no X11 display, or where another program already holds
    // the same grab (the close then comes only with the focus the press moves).
    bool Start();
    void Stop();
    bool IsWatching() const { return m_watching; }

signals:
    // A press of a button (the wheel does not count), at a position in the
    // screen's logical coordinates; onProgramWindow when it landed on a program's
    // window (this program's or another's) rather than on the desktop's
    // background, a panel or a window manager's own window.
    void pressed(QPoint at, bool onProgramWindow);

protected:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool m_watching = false;
    std::uint32_t m_root = 0;
    std::uint32_t m_wmState = 0; // the atom WM_STATE
};
