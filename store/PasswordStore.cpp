#include "store/PasswordStore.h"

#include "base/EscapeText.h"
#include "base/LocalWait.h"
#include "base/Wipe.h"
#include "log/Log.h"

#include <array>
#include <cerrno>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

CPasswordStore::CPasswordStore() : CPasswordStore(TOLVANE_STORE_KEY_STRING) {}

namespace {

// The store library's entries join the program's log; an error keeps its system code.
// They name folders and files under the user's configuration home, a path the
// environment chooses: escaped as any outside text, the line end kept.
void LogStoreEntry(int32_t level, int32_t errorCode, const char* text) {
    std::string_view body(text);
    const bool lineEnd = !body.empty() && body.back() == '\n';
    if (lineEnd)
        body.remove_suffix(1);
    const std::string escaped = EscapeText(body) + (lineEnd ? "\n" : "");
    if (level == CRYPTOREG_LOG_ERROR) {
        errno = errorCode;
        LogError("%s", escaped.c_str());
    } else {
        LogInfo("%s", escaped.c_str());
    }
}

// The sink the library's entries go to, when not the program's log.
using LogSinkFunction = void (*)(int32_t, int32_t, const char*);
LogSinkFunction& LogSink() {
    static LogSinkFunction sink = nullptr;
    return sink;
}

// While the library asks the desktop keyring, whose own prompt may wait for the user
// for minutes, the window's thread turns a local loop without user input, so the
// window keeps painting. The library asks for one call at a time, so one wait serves.
CLocalWait& KeyringWait() {
    static CLocalWait wait;
    return wait;
}

void WaitForKeyring(void*, int32_t (*ready)(void*), void* data) {
    // The library bounds its own calls; this limit only brings the loop round again.
    KeyringWait().For(std::chrono::minutes(1), [ready, data] { return ready(data) != 0; });
}

void WakeKeyringWait(void*) {
    KeyringWait().Wake();
}

// The store library's C interface, loaded on first use: the library and what it
// pulls in (the keyring's client and its GLib, libsodium, SQLite) cost every start
// their loading, while the first recall comes only after the window has painted.
// Found as a linked library would be, beside the program (its run path).
struct StoreLibrary {
    decltype(&cryptoOpenRegistry) open = nullptr;
    decltype(&cryptoReadRegistry) read = nullptr;
    decltype(&cryptoWriteRegistry) write = nullptr;
    decltype(&cryptoCloseRegistry) close = nullptr;
};

template <typename Function> bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The library by its name, as a linked one would be found (the program's run path:
// its own folder, or ../bin for the test programs). Where that search is not made on
// the program's behalf (a sanitizer's dlopen wrapper is then the caller, and its run
// path counts), the same two folders beside the program's own file are tried by name.
void* OpenStoreLibrary() {
    if (void* library = dlopen(TOLVANE_STORE_LIBRARY, RTLD_NOW | RTLD_LOCAL))
        return library;
    std::array<char, 4096> self{};
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (length > 0) {
        std::string folder(self.data(), static_cast<size_t>(length));
        folder.erase(folder.rfind('/') + 1);
        for (const char* beside : {"", "../bin/"}) {
            const std::string path = folder + beside + TOLVANE_STORE_LIBRARY;
            if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
                return library;
        }
    }
    // The reason reported is the search by name's.
    dlopen(TOLVANE_STORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return nullptr;
}

StoreLibrary LoadStoreLibrary() {
    void* library = OpenStoreLibrary();
    decltype(&cryptoSetLogSink) setLogSink = nullptr;
    decltype(&cryptoSetWaiter) setWaiter = nullptr;
    StoreLibrary store;
    if (library && Resolve(library, "cryptoSetLogSink", setLogSink) &&
        Resolve(library, "cryptoOpenRegistry", store.open) &&
        Resolve(library, "cryptoReadRegistry", store.read) &&
        Resolve(library, "cryptoWriteRegistry", store.write) &&
        Resolve(library, "cryptoCloseRegistry", store.close) &&
        Resolve(library, "cryptoSetWaiter", setWaiter)) {
        setLogSink(LogSink() ? LogSink() : &LogStoreEntry);
        const CryptoRegWaiter waiter{nullptr, &WaitForKeyring, &WakeKeyringWait};
        setWaiter(&waiter);
        return store;
    }
    // Not installed with the program: no password is remembered, as with any other
    // store failure, but the reason goes to the log once.
    const char* reason = dlerror();
    LogErrorEntry("The password store library cannot be used: %s\n",
                  EscapeText(reason ? reason : "").c_str());
    return StoreLibrary{};
}

// The library, loaded once by the first caller; empty functions when it cannot be.
const StoreLibrary& Store() {
    static const StoreLibrary store = LoadStoreLibrary();
    return store;
}

} // namespace

CPasswordStore::CPasswordStore(std::string keyString) : m_keyString(std::move(keyString)) {}

void CPasswordStore::SetLibraryLogSink(void (*sink)(int32_t, int32_t, const char*)) {
    LogSink() = sink;
}

CPasswordStore::~CPasswordStore() {
    WipeString(m_keyString);
}

std::string CPasswordStore::ValueNameFor(const std::string& ssid) {
    // The store names its values by zero-terminated text, which an SSID holding a
    // zero byte cannot be. Such SSIDs, and those starting with the marker byte, are
    // named by the marker and their bytes in hexadecimal; every other SSID by its
    // own bytes. So each SSID keeps a name of its own, and earlier names stay valid.
    constexpr char kMarker = '\x01';
    if (ssid.find('\0') == std::string::npos && (ssid.empty() || ssid.front() != kMarker))
        return ssid;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name(1, kMarker);
    for (const char c : ssid) {
        name += kHex[static_cast<unsigned char>(c) >> 4];
        name += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return name;
}

void CPasswordStore::FillSettings(const std::string& ssid) {
    m_valueName = ValueNameFor(ssid);
    m_cryptoSettings.keyString = m_keyString.c_str();
    m_cryptoSettings.rootKey = CRYPTOREG_HKEY_CURRENT_USER;
    m_cryptoSettings.subKeyPath = kSubKeyPath;
    m_cryptoSettings.valueName = m_valueName.c_str();
}

void CPasswordStore::SavePassword(const std::string& ssid, std::string password) {
    const StoreLibrary& store = Store();
    FillSettings(ssid);
    const std::string valueName = m_valueName;
    m_saving = Saving{&valueName, &password};
    if (store.open) {
        m_cryptoHandle = store.open(&m_cryptoSettings);
        store.write(m_cryptoHandle, password.c_str());
        store.close(m_cryptoHandle);
    }
    m_saving.reset();
    WipeString(password);
}

bool CPasswordStore::RecallPassword(const std::string& ssid, std::string& password) {
    // Asked from within a save that waits for the keyring (the window's events run
    // meanwhile, and the picker losing the focus to the keyring's prompt recalls): the
    // library answers nothing until the save ends, and what the field should show for
    // the SSID being saved is its password, not the empty text of a failed read.
    if (m_saving && ValueNameFor(ssid) == *m_saving->valueName) {
        password = *m_saving->password;
        return true;
    }
    // The library writes the password and its zero over the caller's 128 blanks.
    std::array<char, CRYPTOREG_READ_BUFFER_SIZE> buffer;
    buffer.fill(' ');
    buffer.back() = '\0';
    const StoreLibrary& store = Store();
    FillSettings(ssid);
    bool found = false;
    if (store.open) {
        m_cryptoHandle = store.open(&m_cryptoSettings);
        found = (store.read(m_cryptoHandle, buffer.data()) & 0xff) != 0;
        if (found)
            password.assign(buffer.data());
        store.close(m_cryptoHandle);
    }
    explicit_bzero(buffer.data(), buffer.size());
    return found;
}
