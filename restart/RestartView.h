#pragma once

#include <string>

// What the restart sequence and the password recall need from the main window.
// The window implements it over its own controls; texts are UTF-8, the SSID is
// bytes.
class IRestartView {
public:
    virtual ~IRestartView() = default;

    // The SSID the picker (control 1002) stands for, as bytes: the chosen row's own
    // bytes while its text shows that row, else the typed text's UTF-8.
    virtual std::string SsidText() const = 0;
    // The password field (control 1004).
    virtual std::string PasswordText() const = 0;
    virtual void SetPasswordText(const std::string& text) = 0;

    virtual void EnableRestartButton(bool enable) = 0;       // control 1001
    virtual void EnablePasswordField(bool enable) = 0;       // control 1004
    virtual void SetProgressRange(int lower, int upper) = 0; // control 1003
    virtual void SetProgressPosition(int position) = 0;

    // Runs the confirmation dialog for the SSID modally; true when it ended with OK.
    virtual bool ConfirmRestart(const std::string& ssid) = 0;
    // The same with one more line for the user above the network's details (what the
    // restart will ask of them). A window that has no place for it confirms without it.
    virtual bool ConfirmRestartWithNote(const std::string& ssid, const std::string& note) {
        (void)note;
        return ConfirmRestart(ssid);
    }
    // A message box owned by the window with an OK button and the information icon;
    // returns when the user has closed it.
    virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
    // The same with the warning icon.
    virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
};
