#pragma once

#include <array>
#include <chrono>
#include <string>

// The store's random secret in the desktop keyring (the Secret Service, through
// libsecret): one item of the schema org.tolvane.CryptoSSIDList per store folder.
// Every call is bounded: a keyring that does not answer within the deadline, or
// whose unlock is refused, counts as no keyring, so the window never hangs on it.
// While the keyring's own prompt is up (a keyring to create, or to unlock), the user
// is the one answering, and gets the prompt's longer limit. Each call runs on a thread
// of its own while the caller waits as its program chose (see CallerWait.h).
class CKeyringSecret {
public:
    static constexpr size_t kBytes = 32;
    using Bytes = std::array<unsigned char, kBytes>;
    static constexpr std::chrono::milliseconds kDeadline{5000};
    static constexpr std::chrono::milliseconds kPromptDeadline{120000};

    enum class State {
        Unavailable, // no Secret Service answered
        Missing,     // it answered and holds no secret for this folder yet
        Unreadable,  // it holds a secret for this folder, but that stayed locked or is damaged
        Present,
    };
    struct Answer {
        State state = State::Unavailable;
        Bytes secret{};
        std::string reason;     // why the secret is not at hand, for the log
        bool dismissed = false; // the user dismissed the keyring's prompt
    };

    static Answer Lookup(const std::string& folder);
    // Draws a new secret and stores it; Present on success. Only called after Lookup
    // said Missing, so an existing secret is never replaced.
    static Answer Create(const std::string& folder);
};
