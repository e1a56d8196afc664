#include "server/RigServer.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "remote/CommandSplit.h"
#include "remote/LineSplitter.h"
#include "remote/RigSession.h"
#include "remote/RigTarget.h"

namespace varnox {

namespace {

// Bytes taken from a socket at a time.
constexpr std::size_t ReadChunk = 4096;
// How long a client that asked to quit may take to collect its last reply.
constexpr int QuitGraceMs = 5000;
// Connections the kernel holds for us until they are accepted.
constexpr int ListenBacklog = 256;
// How often clients whose input is not read are looked at for having gone.
constexpr int GoneCheckMs = 200;

// A line that can be answered at once: it reaches no adapter.
bool AnswersAtOnce(const SplitLine& line)
{
    return line.kind != SplitLine::Kind::Line || !LineTunes(line.text);
}

}  // namespace

// Hands the accepted socket over as it is: QTcpSocket closes a connection as soon as the
// peer closes its sending side, and such a client still waits for its answers.
class RigServer::Listener final : public QTcpServer {
public:
    explicit Listener(RigServer& server) : QTcpServer(&server), server_(server) {}

protected:
    void incomingConnection(qintptr descriptor) override { server_.Accept(descriptor); }

private:
    RigServer& server_;
};

// One client: its socket, its unfinished line, and its lines that wait behind one of its
// tuning lines. Only the server's turn list points at it; a command under way holds its
// session by shared_ptr and looks it up again by QPointer, so a client that goes while
// its command has an error box open only loses the reply.
class RigServer::Connection final : public QObject {
public:
    Connection(RigServer& server, int fd)
        : QObject(&server),
          server_(server),
          fd_(fd),
          session_(std::make_shared<RigSession>(*server.target_)),
          reader_(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          writer_(new QSocketNotifier(fd, QSocketNotifier::Write, this))
    {
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        writer_->setEnabled(false);
        connect(reader_, &QSocketNotifier::activated, this, &Connection::Pump);
        connect(writer_, &QSocketNotifier::activated, this, &Connection::Flush);
    }

    ~Connection() override
    {
        // The notifiers let go of the descriptor before it is closed.
        delete reader_;
        delete writer_;
        ::close(fd_);
    }

    // Reads and splits what has arrived: lines that can be answered at once are, the rest
    // wait, until this client's share or the server's total of waiting lines is full; the
    // rest stays unread.
    void Pump()
    {
        while (!closing_ && !gone_) {
            if (waiting_.size() >= MaxQueuedCommands || server_.waitingLines_ >= MaxWaitingCommands) {
                reader_->setEnabled(false);
                return;
            }
            if (inputAt_ == input_.size() && (peerDone_ || !ReadMore()))
                break;
            std::string_view rest(input_.data() + inputAt_, input_.size() - inputAt_);
            std::optional<SplitLine> line = splitter_.Next(rest);
            inputAt_ = input_.size() - rest.size();
            if (!line)
                continue;
            if (waiting_.empty() && !running_ && AnswersAtOnce(*line)) {
                if (!Answer(Run(*session_, *line)))
                    return;
                continue;
            }
            if (!AnswersAtOnce(*line))
                server_.QueueTurn(this);
            waiting_.push_back(std::move(*line));
            ++server_.waitingLines_;
        }
        FinishIfDone();
    }

    // Runs the tuning line at the front, whose turn has come, then every line behind it
    // up to its next tuning line.
    void RunTurn()
    {
        SplitLine line = std::move(waiting_.front());
        Unqueue();
        const std::shared_ptr<RigSession> session = session_;
        const QPointer<Connection> self(this);
        running_ = true;  // what arrives meanwhile waits behind it
        RigSession::Reply reply = Run(*session, line);
        if (!self)
            return;  // it went while the command ran (an error box was open)
        running_ = false;
        if (!Answer(reply))
            return;
        while (!waiting_.empty() && AnswersAtOnce(waiting_.front())) {
            line = std::move(waiting_.front());
            Unqueue();
            if (!Answer(Run(*session, line)))
                return;
        }
        server_.ResumeReading();
        FinishIfDone();
    }

    // Reads again once the waiting lines have room.
    void Resume()
    {
        if (closing_ || gone_ || running_)
            return;
        if (!peerDone_)
            reader_->setEnabled(true);
        Pump();
    }

    // A client whose input is held back is not read, so its reset would go unseen: it is
    // looked at from time to time, and one that has gone takes its waiting lines along.
    void DropIfReset()
    {
        pollfd state{fd_, POLLRDHUP, 0};
        if (!gone_ && ::poll(&state, 1, 0) > 0 && (state.revents & (POLLERR | POLLHUP)) != 0)
            Drop();
    }

    // Whether the client has gone with nothing left to answer (it closed after its last
    // reply); such a client no longer counts against the limit.
    bool ReapIfClosed()
    {
        if (!waiting_.empty() || !out_.empty() || inputAt_ != input_.size())
            return false;
        char byte;
        const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            return false;
        Drop();
        return true;
    }

    void Drop()
    {
        if (gone_)
            return;
        gone_ = true;
        closing_ = true;
        reader_->setEnabled(false);
        writer_->setEnabled(false);
        server_.waitingLines_ -= static_cast<int>(waiting_.size());
        waiting_.clear();
        server_.Dropped(this);
        deleteLater();
    }

private:
    static RigSession::Reply Run(RigSession& session, const SplitLine& line)
    {
        if (line.kind == SplitLine::Kind::Line)
            return session.Run(line.text);
        return {RigSession::Refused(), false};
    }

    bool ReadMore()
    {
        input_.resize(ReadChunk);
        const ssize_t got = ::recv(fd_, input_.data(), ReadChunk, MSG_DONTWAIT);
        input_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        inputAt_ = 0;
        if (got > 0)
            return true;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return false;
        if (got < 0) {
            Drop();  // reset: the client has gone, and its waiting lines with it
            return false;
        }
        // The client closed its sending side: what it sent is still run and answered.
        peerDone_ = true;
        reader_->setEnabled(false);
        return false;
    }

    void Unqueue()
    {
        waiting_.pop_front();
        --server_.waitingLines_;
    }

    // Queues a reply; false when the connection is gone or going.
    bool Answer(const RigSession::Reply& reply)
    {
        out_ += reply.text;
        Flush();
        if (gone_)
            return false;
        if (out_.size() > static_cast<std::size_t>(MaxPendingOutput)) {
            Drop();  // it does not read what it asked for
            return false;
        }
        if (reply.close) {
            closing_ = true;
            reader_->setEnabled(false);
            server_.waitingLines_ -= static_cast<int>(waiting_.size());
            waiting_.clear();
            server_.ForgetTurns(this);
            server_.ResumeReading();
            QTimer::singleShot(QuitGraceMs, this, [this] { Drop(); });
            FinishIfDone();
            return false;
        }
        return true;
    }

    void Flush()
    {
        while (!out_.empty() && !gone_) {
            const ssize_t sent = ::send(fd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                writer_->setEnabled(true);
                return;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0) {
                Drop();
                return;
            }
            out_.erase(0, static_cast<std::size_t>(sent));
        }
        writer_->setEnabled(false);
        FinishIfDone();
    }

    // Closes once a client that quit or closed its sending side has had every answer.
    void FinishIfDone()
    {
        if (gone_ || !out_.empty() || !waiting_.empty())
            return;
        if (closing_ && !finished_) {
            // Our side ends; the client closes its own after the last reply.
            finished_ = true;
            ::shutdown(fd_, SHUT_WR);
            connect(reader_, &QSocketNotifier::activated, this, [this] {
                char scrap[256];
                const ssize_t got = ::recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    Drop();
            });
            reader_->setEnabled(true);
        } else if (peerDone_ && inputAt_ == input_.size()) {
            Drop();
        }
    }

    RigServer& server_;
    int fd_;
    std::shared_ptr<RigSession> session_;
    QSocketNotifier* reader_;
    QSocketNotifier* writer_;
    LineSplitter splitter_;
    std::string input_;
    std::size_t inputAt_ = 0;
    std::deque<SplitLine> waiting_;
    std::string out_;         // replies the client has not taken yet
    bool peerDone_ = false;   // it closed its sending side
    bool closing_ = false;    // no more lines run for it
    bool finished_ = false;   // our sending side is closed
    bool running_ = false;    // its tuning line is under way
    bool gone_ = false;       // no longer one of the server's clients
};

RigServer::RigServer(PostCommand post, std::unique_ptr<RigTarget> target, QObject* parent)
    : QObject(parent),
      post_(std::move(post)),
      target_(std::move(target)),
      listener_(new Listener(*this)),
      goneCheck_(new QTimer(this))
{
    connect(goneCheck_, &QTimer::timeout, this, [this] {
        for (QObject* child : children())
            if (auto* connection = dynamic_cast<Connection*>(child))
                connection->DropIfReset();
    });
}

RigServer::~RigServer()
{
    // The connections go before the target their sessions refer to.
    turns_.clear();
    const QObjectList owned = children();
    qDeleteAll(owned);
}

bool RigServer::Listen(const QHostAddress& address, quint16 port, QString* error)
{
    // A burst of clients while the window paints or a box opens waits in the kernel's
    // queue; past its end a connection attempt stalls for a second before it is retried.
    listener_->setListenBacklogSize(ListenBacklog);
    if (listener_->listen(address, port))
        return true;
    if (error != nullptr)
        *error = listener_->errorString();
    return false;
}

quint16 RigServer::Port() const { return listener_->serverPort(); }

void RigServer::Accept(qintptr descriptor)
{
    const int fd = static_cast<int>(descriptor);
    if (clients_ >= MaxClients) {
        // Clients that closed after their last reply may not have been seen to go yet.
        for (QObject* child : children())
            if (auto* connection = dynamic_cast<Connection*>(child))
                connection->ReapIfClosed();
    }
    if (clients_ >= MaxClients) {
        ::close(fd);
        return;
    }
    ++clients_;
    if (!goneCheck_->isActive())
        goneCheck_->start(GoneCheckMs);
    auto* connection = new Connection(*this, fd);
    connection->Pump();
}

void RigServer::Dropped(Connection* connection)
{
    if (--clients_ == 0)
        goneCheck_->stop();
    ForgetTurns(connection);
    ResumeReading();
}

void RigServer::ForgetTurns(Connection* connection)
{
    turns_.erase(std::remove(turns_.begin(), turns_.end(), connection), turns_.end());
}

void RigServer::QueueTurn(Connection* connection)
{
    turns_.push_back(connection);
    PostTurn();
}

void RigServer::PostTurn()
{
    if (turnPosted_ || turns_.empty())
        return;
    turnPosted_ = true;
    post_([self = QPointer<RigServer>(this)] {
        if (self)
            self->RunTurn();
    });
}

void RigServer::RunTurn()
{
    turnPosted_ = false;
    if (turns_.empty())
        return;
    Connection* next = turns_.front();
    turns_.pop_front();
    const QPointer<RigServer> self(this);
    next->RunTurn();
    if (self)
        PostTurn();
}

void RigServer::ResumeReading()
{
    if (waitingLines_ >= MaxWaitingCommands)
        return;
    for (QObject* child : children())
        if (auto* connection = dynamic_cast<Connection*>(child))
            connection->Resume();
}

}  // namespace varnox
