// A rigctld-compatible TCP server: moves lines between sockets and whoever runs the commands.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

class QTcpServer;
class QTimer;

namespace varnox {

class RigTarget;

// Hands a command on to be run later, one at a time and in the order handed on, with
// whatever else acts on the receiver (the window's clicks).
using PostCommand = std::function<void(std::function<void()> command)>;

// Each line is split into its commands once, where it arrives. A line whose commands only
// read or answer from what the server knows (everything but a set) is answered at once,
// also while an action has a box or the file dialog open, unless an earlier line of the
// same client still waits: one client's answers always come in the order of its lines. A
// line that sets (a frequency, a mode) runs as one posted action, in the order such lines
// arrived, whoever sent them. The server itself holds no receiver state.
//
// No client can hold up the others: each wake-up of a client's socket takes at most
// ReadSlice bytes from it, runs what they hold and goes back to the event loop, so a
// client that never stops sending is served in turn with the others, the window and a
// termination signal. Everything is bounded: a line of LineSplitter::DefaultLimit bytes;
// MaxQueuedCommands lines waiting per client; MaxWaitingCommands lines waiting in all
// (and as for their bytes, MaxWaitingBytesPerClient and MaxWaitingBytes: a client past its
// own is not read; past the total, as for the lines)
// (then a client that has lines waiting is not read until one has run, so TCP holds the
// sender back; a client with none waiting is read as usual, its reads answered and its
// first set queued); and replies a client has not taken (its input is not read while
// the kernel's buffers are full and some wait here; past MaxPendingOutput bytes waiting
// here, or when it has taken none for MaxStalledMs, it is disconnected). A client that closes its sending side still has every line it sent run
// and answered, and is closed after its last answer; its lines no longer count against the
// total. One that has gone (reset) takes its waiting lines along.
class RigServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxClients = 32;               // one more is closed at once
    static constexpr int MaxQueuedCommands = 16;
    static constexpr int MaxWaitingCommands = 128;
    // What waiting lines may hold, split into their commands: beside the counts of lines,
    // so that lines of a thousand glued commands are held back as soon as ordinary ones.
    static constexpr std::size_t MaxWaitingBytesPerClient = 64 * 1024;
    static constexpr std::size_t MaxWaitingBytes = 1024 * 1024;
    static constexpr qint64 MaxPendingOutput = 64 * 1024;
    static constexpr int MaxStalledMs = 5000;
    static constexpr std::size_t ReadSlice = 4096;      // bytes taken per wake-up

    RigServer(PostCommand post, std::unique_ptr<RigTarget> target, QObject* parent = nullptr);
    ~RigServer() override;

    // Starts listening; port 0 picks a free one. On failure `error` (if given) says why.
    bool Listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    quint16 Port() const;
    int ClientCount() const { return clients_; }
    // Waiting lines that count against MaxWaitingCommands (those of clients still sending).
    int WaitingLines() const { return waitingLines_; }
    // What those lines hold, split into their commands.
    std::size_t WaitingBytes() const { return waitingBytes_; }

private:
    class Connection;
    class Listener;

    void Accept(qintptr descriptor);
    void Dropped(Connection* connection);
    // A tuning line of `connection` waits: its turn comes after those already waiting.
    void QueueTurn(Connection* connection);
    void ForgetTurns(Connection* connection);
    void PostTurn();
    void RunTurn();
    // Room came free among the waiting lines: clients held back are read again, each in
    // its turn from the event loop.
    void ResumeReading();
    // A burst of clients has ended: the allocator gives back what they left free.
    void ReturnFreedMemory();

    PostCommand post_;
    std::unique_ptr<RigTarget> target_;
    QTcpServer* listener_;
    QTimer* goneCheck_;
    QTimer* trimAfterBurst_;
    int clients_ = 0;
    int waitingLines_ = 0;
    std::size_t waitingBytes_ = 0;
    std::deque<Connection*> turns_;  // one entry per waiting tuning line, in arrival order
    bool turnPosted_ = false;
};

}  // namespace varnox
