#include "tests/support/SamplePickerWindow.h"

#include "ui/picker/CComboListCtrlExt.h"
#include "ui/picker/CListComboBox.h"
#include "ui/picker/DropListLayout.h"

#include <algorithm>
#include <iterator>

namespace {
// SSID, network type, signal, security, authentication.
const char* const kSamples[][5] = {
    {"HomeNet", "Infrastructure", "92", "Yes", "WPA2-Personal"},
    {"HomeNet-5G", "Infrastructure", "88", "Yes", "WPA2-Personal"},
    {"CoffeeShop Guest", "Infrastructure", "61", "No", "Open"},
    {"Office-Staff", "Infrastructure", "57", "Yes", "WPA2-Enterprise"},
    {"Library Free Wi-Fi", "Infrastructure", "21", "No", "Open"},
    {"Garage", "Infrastructure", "5", "No", "Open"},
    {"PrinterDirect-7F", "Ad hoc", "40", "Yes", "WPA2-Personal"},
    {"Neighbour_2.4GHz", "Infrastructure", "33", "Yes", "WPA3-Personal"},
    {"A network with a very long SSID name here", "Infrastructure", "12", "Yes", "WPA2-Personal"},
    {"Lab-Test", "Infrastructure", "9", "Yes", "WPA-Personal"},
};
} // namespace

CSamplePickerWindow::CSamplePickerWindow(int rowCount, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), m_list(new CComboListCtrlExt), m_picker(new CListComboBox(m_list, this)) {
    setWindowTitle(QStringLiteral("Tolvane"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(175, 199, 223));
    setPalette(pal);
    setAutoFillBackground(true);

    m_picker->setGeometry(16, 76, 533, 24);
    ConfigureDropList(*m_list);
    const int rows = std::clamp(rowCount, 0, int(std::size(kSamples)));
    for (int row = 0; row < rows; ++row) {
        m_list->InsertItem(row, QString::fromUtf8(kSamples[row][0]));
        for (int column = 1; column < 5; ++column)
            m_list->SetItemText(row, column, QString::fromUtf8(kSamples[row][column]));
    }
    m_picker->SetChosenText(QStringLiteral("HomeNet"));
}

CSamplePickerWindow::~CSamplePickerWindow() {
    delete m_list;
}
