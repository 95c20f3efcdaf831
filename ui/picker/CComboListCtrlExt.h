#pragma once

#include "ui/picker/CComboListCtrl.h"

// The drop-down as the picker uses it: Enter or a double-click hands the chosen
// row's first-column text (the SSID) to the combo.
class CComboListCtrlExt : public CComboListCtrl {
    Q_OBJECT
public:
    explicit CComboListCtrlExt(QWidget* parent = nullptr);

    // Exactly one selected row goes into the combo; anything else empties it.
    virtual void CommitSelection();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
