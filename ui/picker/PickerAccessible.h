#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// How a screen reader sees the network picker: a combo box named by its own name
// ("再起動するWiFiのSSID"), with the SSID it shows as its value and its text field as
// its child. Qt's combo box on Linux names itself by its current text instead,
// which tells a listener the value but not what the control is for.
QAccessibleInterface* PickerAccessibleFactory(const QString& className, QObject* object);
