#pragma once

#include <QObject>

class QWidget;

// Keeps the user's input away from one window and its controls while it works
// without being able to take any (the start-up inventory, a restart): clicks and keys
// meant for it are dropped, not kept for later. Local event loops that exclude user
// input only postpone it; on its way out the shutter lets the postponed input arrive
// and drops it too, so nothing typed or clicked meanwhile acts afterwards. Other
// windows (message boxes, dialogs) keep their input.
class CUserInputShutter : public QObject {
public:
    explicit CUserInputShutter(QWidget& window);
    ~CUserInputShutter() override;

    CUserInputShutter(const CUserInputShutter&) = delete;
    CUserInputShutter& operator=(const CUserInputShutter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
};
