#pragma once

#include "store/CryptoReg.h"

#include <cstdint>
#include <optional>
#include <string>

// Remembers one Wi-Fi password per SSID (its bytes) for the current user, enciphered by the
// CryptoReg library under HKEY_CURRENT_USER "SOFTWARE\Tolvane\Crypto SSID List".
// Every operation fills the settings record afresh, then opens, uses and closes
// the store; nothing stays open in between. Failures go unnoticed by design: a
// restart must not stop because the password could not be remembered.
class CPasswordStore {
public:
    // The key string is the build setting StoreKeyString.
    CPasswordStore();
    explicit CPasswordStore(std::string keyString);
    ~CPasswordStore();
    CPasswordStore(const CPasswordStore&) = delete;
    CPasswordStore& operator=(const CPasswordStore&) = delete;

    void SavePassword(const std::string& ssid, std::string password);
    // True and the stored password, or false when none can be read.
    bool RecallPassword(const std::string& ssid, std::string& password);

    static constexpr const char* kSubKeyPath = "SOFTWARE\\Tolvane\\Crypto SSID List";
    // The value name an SSID (bytes) is stored under: zero-terminated, one per SSID.
    static std::string ValueNameFor(const std::string& ssid);
    // Where the store library's own entries go instead of the program's log, for a
    // tool that shows them elsewhere. Takes effect when the library is loaded, at the
    // first save or recall.
    static void SetLibraryLogSink(void (*sink)(int32_t level, int32_t errorCode, const char* text));

private:
    void FillSettings(const std::string& ssid);

    // A save under way, for a recall from within it (see RecallPassword).
    struct Saving {
        const std::string* valueName;
        const std::string* password;
    };

    std::string m_keyString;
    std::string m_valueName;
    std::optional<Saving> m_saving;
    CryptoRegSettings m_cryptoSettings{};
    int32_t m_cryptoHandle = 0;
};
