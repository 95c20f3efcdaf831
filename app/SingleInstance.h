#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>

// One running window per user. The first start holds a lock file and listens on a
// local socket beside it, both in a folder only the user can enter, under names that
// carry the user id; a later start finds the lock held, asks the first over the socket
// to raise its window and ends, so two restarts never run at once. A lock or socket
// left by a run that crashed does not count: the lock file names its owner's process,
// and one whose owner is gone is taken over, its socket replaced.
//
// The folder is $XDG_RUNTIME_DIR only when it is a folder of the user's own with rights
// 0700, and otherwise one of our own below the user's state home (else cache home):
// a folder another user made or can enter would let that user hold the lock first, or
// answer in our stead. The server serves one request at a time, drops a client that
// sends nothing within a short deadline or more than the one line, and accepts the
// next only then, the others waiting in the kernel's queue, so no number of idle
// clients can use up the program's descriptors.
//
// The socket is a plain Unix-domain one watched by the event loop: a line each way
// needs nothing more, and a network library would cost every start its loading.
class CSingleInstance : public QObject {
public:
    CSingleInstance();
    ~CSingleInstance() override;

    // True when this is the only start: the lock is ours and we listen from now on.
    // Also true, with an Error entry, when no private folder can be had: the window
    // then runs without the check rather than not at all.
    bool Claim();
    // Asks the running start to raise its window; true once it answered.
    bool RaiseRunning();
    // What to do when a later start asks; runs on this thread.
    void SetRaiseHandler(std::function<void()> raise) { m_raise = std::move(raise); }

    // The folder and names used, for the curious (tests); the folder is made and
    // checked on the way, and empty when none will do.
    static QString RuntimeFolder();
    static QString LockPath();
    static QString SocketPath();

    static constexpr const char* kRaiseRequest = "raise\n";
    static constexpr const char* kRaisedReply = "raised\n";
    // A later start writes its request as soon as it is connected.
    static constexpr int kRequestDeadlineMs = 250;
    // Clients the kernel keeps waiting to be accepted; beyond that it refuses them.
    static constexpr int kMostWaiting = 50;

private:
    bool Listen();
    // Takes the next waiting client, if none is being served.
    void ServeNext();
    void OnRequestData();
    // Done with the client being served: answered, or dropped; then the next one.
    void EndServing(bool answer);

    std::unique_ptr<QLockFile> m_lock;
    int m_listening = -1;
    std::unique_ptr<QSocketNotifier> m_waiting;
    int m_serving = -1;
    std::unique_ptr<QSocketNotifier> m_request;
    QByteArray m_received;
    QTimer m_deadline;
    std::function<void()> m_raise;
};
