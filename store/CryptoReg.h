#pragma once

// CryptoReg: one enciphered value per name under a registry-like key of the
// current user, behind a plain C interface that any language can load.
//
// Where the values live: the root key HKEY_CURRENT_USER is the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config); the sub-key path after "SOFTWARE\" names
// folders below it, and one SQLite database there holds the values. The folders and
// the file must be the user's own: links and other users' folders or files are
// refused (an error for the log), shared rights on the user's own are narrowed.
//
// How they are kept: each value is padded to one size and enciphered with
// XChaCha20-Poly1305, in a row named by a keyed hash of the value name. The key comes
// from the key string, a random salt kept in the database and, where the desktop
// keyring (Secret Service) answers, a random secret of the user's kept there; without
// a keyring the key string and salt alone serve. Once the keyring holds a secret for
// the folder, every value is moved under it and only such values count: one sealed
// otherwise is ignored (anyone who can write the file could have made it), and a
// write while that secret is not at hand (the keyring locked or not running) fails.
// The keyring may ask the user (a keyring to make or unlock) with a prompt of its own,
// which is waited for up to two minutes (see cryptoSetWaiter). A user who dismisses it
// when the first write makes the secret is not asked again: the file
// "keyring-refused" beside the database remembers it, and later runs use the key
// string alone without asking the keyring, until the file is removed. Where the
// keyring already held the folder's secret, a dismissal is not remembered.
// A value that does not decipher (a copied file, a lost keyring secret), or a
// database that cannot be read, reads as none; the library never deletes or
// overwrites a database it cannot read, and logs its damage once per process.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPTOREG_HKEY_CURRENT_USER 0x80000001u
// The caller's read buffer: 128 characters and a terminating zero.
#define CRYPTOREG_READ_BUFFER_SIZE 129

typedef struct CryptoRegSettings {
    const char* keyString;
    uint32_t rootKey;
    const char* subKeyPath;
    const char* valueName;
} CryptoRegSettings;

// Copies the settings and returns a handle for the other calls, or 0 on failure
// (a missing field, a root key other than HKEY_CURRENT_USER, an unusable path).
int32_t cryptoOpenRegistry(const CryptoRegSettings* settings);

// Writes the value named valueName, zero-terminated, into buffer, which holds
// CRYPTOREG_READ_BUFFER_SIZE bytes, and returns nonzero. Returns 0 and leaves the
// buffer alone when there is no such value, it does not decipher, or it would not
// fit whole.
int32_t cryptoReadRegistry(int32_t handle, char* buffer);

// Stores password (zero-terminated, at most 128 bytes, as a read hands back no more;
// a longer one fails and leaves the earlier value) under valueName, replacing an
// earlier value, in one transaction. Nonzero on success.
int32_t cryptoWriteRegistry(int32_t handle, const char* password);

// Releases the handle. Nonzero on success.
int32_t cryptoCloseRegistry(int32_t handle);

// Where the library's entries for the program's log go: a store folder or file it
// refuses (not the user's own, a symbolic link, shared rights it cannot narrow), a
// damaged database, values it ignores, a write it refuses to protect earlier values
// or to keep a keyring's guard, and once per process the key source in use. level
// is CRYPTOREG_LOG_INFO or CRYPTOREG_LOG_ERROR; errorCode is the system's error
// number behind an error, or 0; text is one line with its line feed. The sink may be
// called from any thread that calls the library. Null stops the entries.
#define CRYPTOREG_LOG_INFO 0
#define CRYPTOREG_LOG_ERROR 1
typedef void (*CryptoRegLogSink)(int32_t level, int32_t errorCode, const char* text);
void cryptoSetLogSink(CryptoRegLogSink sink);

// How a thread that calls the library waits while the library asks the desktop
// keyring. That may take as long as the user needs: the keyring can put up a prompt of
// its own (a keyring to create or to unlock), which the library waits up to two
// minutes for. The library then asks on a thread of its own and calls
// wait(context, ready, data) on the calling thread, which returns once ready(data) is
// nonzero (it may return earlier; it is called again). The library calls
// wake(context) from its own thread whenever ready may have changed. A window's thread
// can so keep painting. While it waits, a read or write from the same thread (reached
// through the waiter's own event handling) fails at once rather than wait for itself.
// The library asks the keyring for one call at a time. Null, or a waiter without
// both functions, makes the calling thread block, as by default.
typedef struct CryptoRegWaiter {
    void* context;
    void (*wait)(void* context, int32_t (*ready)(void* data), void* data);
    void (*wake)(void* context);
} CryptoRegWaiter;
void cryptoSetWaiter(const CryptoRegWaiter* waiter);

#ifdef __cplusplus
}
#endif
