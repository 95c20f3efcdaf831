#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

// One running window per user. The first start holds a lock file and listens on a
// local socket beside it, both in the user's runtime folder ($XDG_RUNTIME_DIR, which
// only the user can enter) under names that carry the user id; a later start finds
// the lock held, asks the first over the socket to raise its window and ends, so two
// restarts never run at once. A lock or socket left by a run that crashed does not
// count: the lock file names its owner's process, and one whose owner is gone is
// taken over, its socket replaced.
class CSingleInstance : public QObject {
public:
    CSingleInstance();
    ~CSingleInstance() override;

    // True when this is the only start: the lock is ours and we listen from now on.
    bool Claim();
    // Asks the running start to raise its window; true once it answered.
    bool RaiseRunning();
    // What to do when a later start asks; runs on this thread.
    void SetRaiseHandler(std::function<void()> raise) { m_raise = std::move(raise); }

    // The folder and names used, for the curious (tests).
    static QString RuntimeFolder();
    static QString LockPath();
    static QString SocketPath();

    static constexpr const char* kRaiseRequest = "raise\n";
    static constexpr const char* kRaisedReply = "raised\n";

private:
    void OnNewConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    std::function<void()> m_raise;
};
