#pragma once

#include "wlan/NetworkRecord.h"

#include <string>

// What the Wi-Fi inventory needs from the main window. The window implements it;
// tests use a model of their own.
class IInventoryView {
public:
    virtual ~IInventoryView() = default;

    // The title line's text (the interface's description).
    virtual void SetTitleText(const std::string& text) = 0;
    // The picker's drop-down list: insert an item with its first column's text at `row`,
    // and set the text of one column (sub-item) of a row.
    virtual void InsertPickerItem(int row, const std::string& text) = 0;
    virtual void SetPickerItemText(int row, int column, const std::string& text) = 0;
    // The row's SSID as bytes, kept with the row: what choosing it acts on, whatever
    // text the row shows for them.
    virtual void SetPickerItemSsid(int row, const std::string& ssid) = 0;
    // The window's m_networkLists: one list of records per interface.
    virtual NetworkLists& GetNetworkLists() = 0;
    // The modal message box with the caption "WLAN error" and an OK button, owned by
    // the window; returns when it is dismissed.
    virtual void ShowWlanErrorBox(const std::string& text) = 0;
    // An interface the WLAN service reports not ready: its radio is switched off (or
    // blocked), and it then lists no network at all. A view without a title ignores it.
    virtual void NoteInterfaceNotReady() {}
};
