// A rigctld-compatible TCP server: moves lines between sockets and whoever runs the commands.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

class QTcpServer;

namespace varnox {

class RigTarget;

// Hands a command on to be run later, one at a time and in the order handed on, with
// whatever else acts on the receiver (the window's clicks).
using PostCommand = std::function<void(std::function<void()> command)>;

// Every command runs as one posted action, in the order the lines arrived, whoever
// sent them; the server itself holds no receiver state. Each client is bounded: a line of
// LineSplitter::DefaultLimit bytes, MaxQueuedCommands commands waiting their turn (then
// its input is not read until one has run, so TCP holds the sender back), and
// MaxPendingOutput bytes of replies it has not taken (then it is disconnected).
class RigServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int MaxClients = 32;               // one more is closed at once
    static constexpr int MaxQueuedCommands = 16;
    static constexpr qint64 MaxPendingOutput = 64 * 1024;

    RigServer(PostCommand post, std::unique_ptr<RigTarget> target, QObject* parent = nullptr);
    ~RigServer() override;

    // Starts listening; port 0 picks a free one. On failure `error` (if given) says why.
    bool Listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    quint16 Port() const;
    int ClientCount() const { return clients_; }

private:
    class Connection;

    void Accept();
    void Dropped();

    PostCommand post_;
    std::unique_ptr<RigTarget> target_;
    QTcpServer* listener_;
    int clients_ = 0;
};

}  // namespace varnox
