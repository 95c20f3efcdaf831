#pragma once

#include "tests/wlan/PickerListModel.h"
#include "wlan/InventoryView.h"

#include <vector>

// The main window's side of the inventory, kept in memory: title, picker rows,
// network lists and the texts of the message boxes (none of which blocks).
class CRecordingInventoryView : public IInventoryView {
public:
    void SetTitleText(const std::string& text) override { m_title = text; }
    void InsertPickerItem(int row, const std::string& text) override {
        m_picker.InsertItem(row, QString::fromStdString(text));
    }
    void SetPickerItemText(int row, int column, const std::string& text) override {
        m_picker.SetItemText(row, column, QString::fromStdString(text));
    }
    void SetPickerItemSsid(int row, const std::string& ssid) override {
        m_picker.SetItemSsid(row, QByteArray::fromStdString(ssid));
    }
    NetworkLists& GetNetworkLists() override { return m_networkLists; }
    void ShowWlanErrorBox(const std::string& text) override { m_errorBoxes.push_back(text); }

    std::string m_title;
    CPickerListModel m_picker;
    NetworkLists m_networkLists;
    std::vector<std::string> m_errorBoxes;
};
