#include "server/RigServer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <string>
#include <string_view>

#include "remote/LineSplitter.h"
#include "remote/RigSession.h"
#include "remote/RigTarget.h"

namespace varnox {

namespace {

// Bytes taken from a socket at a time; also the most Qt buffers for a client whose
// commands wait, so a flooding sender is held back by TCP rather than by our memory.
constexpr qint64 ReadChunk = 4096;
// How long a client that asked to quit may take to collect its last reply.
constexpr int QuitGraceMs = 5000;

}  // namespace

// One client: its socket, its unfinished line, and how many of its commands wait for the
// poster. Jobs posted hold it by QPointer and its session by shared_ptr, so a client
// that goes away while its command waits, or while that command's error box is open,
// only loses the reply.
class RigServer::Connection final : public QObject {
public:
    Connection(RigServer& server, QTcpSocket* socket)
        : QObject(&server),
          server_(server),
          socket_(socket),
          session_(std::make_shared<RigSession>(*server.target_))
    {
        socket_->setParent(this);
        socket_->setReadBufferSize(ReadChunk);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::Pump);
        connect(socket_, &QTcpSocket::disconnected, this, &Connection::Close);
        connect(socket_, &QTcpSocket::errorOccurred, this, &Connection::Close);
    }

    // Splits what has arrived into lines and posts them, until the client's share of the
    // waiting commands is full; the rest stays unread.
    void Pump()
    {
        while (!closing_ && queued_ < MaxQueuedCommands) {
            if (inputAt_ == input_.size()) {
                input_.resize(ReadChunk);
                const qint64 got = socket_->read(input_.data(), ReadChunk);
                input_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
                inputAt_ = 0;
                if (got <= 0)
                    return;
            }
            std::string_view rest(input_.data() + inputAt_, input_.size() - inputAt_);
            std::optional<SplitLine> line = splitter_.Next(rest);
            inputAt_ = input_.size() - rest.size();
            if (line)
                Queue(std::move(*line));
        }
    }

    void Close()
    {
        closing_ = true;
        if (counted_) {
            counted_ = false;
            server_.Dropped();
            deleteLater();
        }
    }

private:
    void Queue(SplitLine line)
    {
        ++queued_;
        server_.post_([self = QPointer<Connection>(this), session = session_,
                            line = std::move(line)] {
            if (!self || self->closing_)
                return;
            RigSession::Reply reply;
            if (line.kind == SplitLine::Kind::Line)
                reply = session->Run(line.text);
            else
                reply.text = RigSession::Refused();
            if (!self || self->closing_)
                return;  // it left while the command ran (an error box was open)
            --self->queued_;
            self->Answer(reply);
        });
    }

    void Answer(const RigSession::Reply& reply)
    {
        if (!reply.text.empty())
            socket_->write(reply.text.data(), static_cast<qint64>(reply.text.size()));
        if (socket_->bytesToWrite() > MaxPendingOutput) {
            // It does not read what it asked for.
            socket_->abort();
            Close();
            return;
        }
        if (reply.close) {
            closing_ = true;
            socket_->disconnectFromHost();
            QTimer::singleShot(QuitGraceMs, this, [this] {
                socket_->abort();
                Close();
            });
            return;
        }
        Pump();
    }

    RigServer& server_;
    QTcpSocket* socket_;
    std::shared_ptr<RigSession> session_;
    LineSplitter splitter_;
    std::string input_;
    std::size_t inputAt_ = 0;
    int queued_ = 0;
    bool closing_ = false;  // no more commands run for it
    bool counted_ = true;   // still one of the server's clients
};

RigServer::RigServer(PostCommand post, std::unique_ptr<RigTarget> target, QObject* parent)
    : QObject(parent), post_(std::move(post)), target_(std::move(target)), listener_(new QTcpServer(this))
{
    connect(listener_, &QTcpServer::newConnection, this, &RigServer::Accept);
}

RigServer::~RigServer()
{
    // The connections go before the target their sessions refer to.
    const QObjectList owned = children();
    qDeleteAll(owned);
}

bool RigServer::Listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (listener_->listen(address, port))
        return true;
    if (error != nullptr)
        *error = listener_->errorString();
    return false;
}

quint16 RigServer::Port() const { return listener_->serverPort(); }

void RigServer::Accept()
{
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        if (clients_ >= MaxClients) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++clients_;
        new Connection(*this, socket);
    }
}

void RigServer::Dropped() { --clients_; }

}  // namespace varnox
