#pragma once

#include <QWidget>

class CComboListCtrlExt;
class CListComboBox;

// A window coloured like the main window with the network picker where the main window
// has it, its drop-down filled with sample networks: for screenshots and for probes of
// where the drop-down opens.
class CSamplePickerWindow : public QWidget {
public:
    // The first rowCount of the ten sample networks, "HomeNet" chosen.
    explicit CSamplePickerWindow(int rowCount, Qt::WindowFlags flags = {});
    ~CSamplePickerWindow() override;
    CSamplePickerWindow(const CSamplePickerWindow&) = delete;
    CSamplePickerWindow& operator=(const CSamplePickerWindow&) = delete;

    CListComboBox& Picker() const { return *m_picker; }
    CComboListCtrlExt& List() const { return *m_list; }

private:
    CComboListCtrlExt* m_list; // a top-level pop-up: owned here, not by the picker
    CListComboBox* m_picker;
};
