#include "server/RigServer.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// How long a client that asked to quit may take to collect its last reply.
constexpr int QuitGraceMs = 5000;
// Connections the kernel holds for us until they are accepted.
constexpr int ListenBacklog = 256;
// How often clients whose input is not read are looked at for having gone or closed.
constexpr int GoneCheckMs = 200;
// Replies of one slice go out together, and sooner once this many bytes have piled up.
constexpr std::size_t SendAt = 16 * 1024;
// A reply buffer larger than this is given back once it has been sent.
constexpr std::size_t KeptReplyBuffer = 4096;
// How long after the last client left a burst counts as over.
constexpr int TrimAfterMs = 1000;

// A line as it arrived, split into its commands once: refused, or to be run.
struct Line {
    explicit Line(SplitLine split)
        : kind(split.kind),
          parsed(split.kind == SplitLine::Kind::Line ? std::make_optional<ParsedLine>(std::move(split.text))
                                                     : std::nullopt),
          bytes(sizeof(Line) + (parsed ? parsed->Footprint() : 0))
    {
    }
    // Taken when it arrives: a line moved from still counts what it held.
    std::size_t Footprint() const { return bytes; }

    SplitLine::Kind kind;
    std::optional<ParsedLine> parsed;
    std::size_t bytes;
};

// A line that can be answered at once: it changes nothing that a waiting action could.
bool AnswersAtOnce(const Line& line) { return !line.parsed || !line.parsed->Acts(); }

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

// One client: its socket, the part of its input held back by the limits, and its lines
// that wait behind one of its tuning lines. Only the server's turn list points at it; a
// command under way holds its session by shared_ptr and looks it up again by QPointer, so
// a client that goes while its command has an error box open only loses the reply.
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
        // A logger sends "f" and "m" as two writes and waits for both answers: the second
        // answer must not wait for the first one's acknowledgement.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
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

    // One slice of this client's input: what was held back, or else one read of at most
    // ReadSlice bytes, once the replies to its last slice have gone out. Lines that can be
    // answered at once are, the rest wait, until this client's share or (while it has
    // lines waiting) the server's total of waiting lines is full; what is left is kept for
    // a later slice. Then back to the event loop: a client that sent more is woken again
    // in turn with everything else.
    void Pump()
    {
        pumpQueued_ = false;
        bool readOnce = false;
        while (!closing_ && !gone_) {
            if (HeldBack()) {
                reader_->setEnabled(false);
                held_ = true;
                break;
            }
            if (heldAt_ == heldInput_.size()) {
                if (!heldInput_.empty())
                    std::string().swap(heldInput_);
                heldAt_ = 0;
                if (readOnce || peerDone_)
                    break;
                if (!out_.empty()) {
                    // It has not taken the replies to its last slice: TCP holds it back.
                    if (!stalled_)
                        stalledSince_.start();
                    stalled_ = true;
                    reader_->setEnabled(false);
                    break;
                }
                if (!ReadSliceIn())
                    break;
                readOnce = true;
            }
            std::string_view rest(heldInput_.data() + heldAt_, heldInput_.size() - heldAt_);
            std::optional<SplitLine> split = splitter_.Next(rest);
            heldAt_ = heldInput_.size() - rest.size();
            if (!split)
                continue;
            std::optional<Line> line(std::in_place, std::move(*split));
            if (waiting_.empty() && !running_ && AnswersAtOnce(*line)) {
                if (!Answer(Run(*session_, *line)))
                    return;
                continue;
            }
            if (!AnswersAtOnce(*line))
                server_.QueueTurn(this);
            Enqueue(std::move(*line));
        }
        if (gone_)
            return;
        Flush();
        FinishIfDone();
    }

    // Runs the tuning line at the front, whose turn has come, then every line behind it
    // up to its next tuning line.
    void RunTurn()
    {
        Line line = std::move(waiting_.front());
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
        Flush();
        if (gone_)
            return;
        server_.ResumeReading();
        FinishIfDone();
    }

    // Room came free among the waiting lines: a client held back gets a slice in its turn.
    void Resume()
    {
        if (!held_ || closing_ || gone_ || running_)
            return;
        held_ = false;
        ReadWhenFree();
        if (!pumpQueued_) {
            pumpQueued_ = true;
            QMetaObject::invokeMethod(this, &Connection::Pump, Qt::QueuedConnection);
        }
    }

    // A client whose input is held back is not read, so its reset or its close would go
    // unseen: it is looked at from time to time. One that has gone takes its waiting lines
    // along; one that closed its sending side stops counting against the total; one that
    // has taken none of its replies for MaxStalledMs is disconnected.
    void CheckGoneOrClosed()
    {
        if (gone_)
            return;
        if (stalled_ && stalledSince_.hasExpired(MaxStalledMs)) {
            Drop();  // it takes none of its replies
            return;
        }
        pollfd state{fd_, POLLRDHUP, 0};
        if (::poll(&state, 1, 0) <= 0)
            return;
        if ((state.revents & (POLLERR | POLLHUP)) != 0)
            Drop();
        else if ((state.revents & POLLRDHUP) != 0)
            StopCounting();
    }

    // Whether the client has gone with nothing left to answer (it closed after its last
    // reply); such a client no longer counts against the limit.
    bool ReapIfClosed()
    {
        if (!waiting_.empty() || !out_.empty() || heldAt_ != heldInput_.size())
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
        ForgetWaiting();
        server_.Dropped(this);
        deleteLater();
    }

private:
    static RigSession::Reply Run(RigSession& session, const Line& line)
    {
        if (line.parsed)
            return session.Run(*line.parsed);
        return {RigSession::Refused(), false};
    }

    // Not read for now: its own share is full, or it has lines waiting while the total is.
    bool HeldBack() const
    {
        if (waiting_.size() >= MaxQueuedCommands || waitingBytes_ >= MaxWaitingBytesPerClient)
            return true;
        return counted_ && (!waiting_.empty() || running_) &&
               (server_.waitingLines_ >= MaxWaitingCommands || server_.waitingBytes_ >= MaxWaitingBytes);
    }

    // One read into the buffer the clients share; false when nothing came.
    bool ReadSliceIn()
    {
        static char slice[ReadSlice];  // all clients are served on the one thread
        const ssize_t got = ::recv(fd_, slice, sizeof slice, MSG_DONTWAIT);
        if (got > 0) {
            // Kept only for the rest of this slice: what the limits hold back is copied.
            heldInput_.assign(slice, static_cast<std::size_t>(got));
            heldAt_ = 0;
            return true;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return false;
        if (got < 0) {
            Drop();  // reset: the client has gone, and its waiting lines with it
            return false;
        }
        // The client closed its sending side: what it sent is still run and answered.
        peerDone_ = true;
        reader_->setEnabled(false);
        StopCounting();
        return false;
    }

    void Enqueue(Line line)
    {
        const std::size_t bytes = line.Footprint();
        waiting_.push_back(std::move(line));
        waitingBytes_ += bytes;
        if (counted_) {
            ++server_.waitingLines_;
            server_.waitingBytes_ += bytes;
        }
    }

    void Unqueue()
    {
        const std::size_t bytes = waiting_.front().Footprint();
        waiting_.pop_front();  // the front may have been moved from: its count is its own
        waitingBytes_ -= bytes;
        if (counted_) {
            --server_.waitingLines_;
            server_.waitingBytes_ -= bytes;
        }
    }

    void ForgetWaiting()
    {
        if (counted_) {
            server_.waitingLines_ -= static_cast<int>(waiting_.size());
            server_.waitingBytes_ -= waitingBytes_;
        }
        waitingBytes_ = 0;
        waiting_.clear();
        waiting_.shrink_to_fit();
    }

    // It sends no more: what it has waiting is bounded by its own share, and is run and
    // answered without holding back anyone else.
    void StopCounting()
    {
        if (!counted_)
            return;
        server_.waitingLines_ -= static_cast<int>(waiting_.size());
        server_.waitingBytes_ -= waitingBytes_;
        counted_ = false;
        if (!waiting_.empty())
            server_.ResumeReading();
    }

    // Queues a reply; false when the connection is gone or going.
    bool Answer(const RigSession::Reply& reply)
    {
        out_ += reply.text;
        if (out_.size() >= SendAt)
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
            ForgetWaiting();
            std::string().swap(heldInput_);
            heldAt_ = 0;
            server_.ForgetTurns(this);
            server_.ResumeReading();
            QTimer::singleShot(QuitGraceMs, this, [this] { Drop(); });
            Flush();
            if (!gone_)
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
            if (stalled_)
                stalledSince_.start();  // it takes them, if slowly
        }
        if (gone_)
            return;
        if (out_.capacity() > KeptReplyBuffer)
            std::string().swap(out_);
        writer_->setEnabled(false);
        if (stalled_) {
            stalled_ = false;
            ReadWhenFree();
        }
        FinishIfDone();
    }

    // Reads on when neither the limits nor its untaken replies hold it back.
    void ReadWhenFree()
    {
        if (!closing_ && !gone_ && !peerDone_)
            reader_->setEnabled(!held_ && !stalled_);
    }

    // Closes once a client that quit or closed its sending side has had every answer.
    void FinishIfDone()
    {
        if (gone_ || !out_.empty() || !waiting_.empty() || running_)
            return;
        if (closing_ && !finished_) {
            // Our side ends; the client closes its own after the last reply.
            finished_ = true;
            ::shutdown(fd_, SHUT_WR);
            disconnect(reader_, nullptr, this, nullptr);
            connect(reader_, &QSocketNotifier::activated, this, [this] {
                char scrap[256];
                const ssize_t got = ::recv(fd_, scrap, sizeof scrap, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    Drop();
            });
            reader_->setEnabled(true);
        } else if (peerDone_ && heldAt_ == heldInput_.size()) {
            Drop();
        }
    }

    RigServer& server_;
    int fd_;
    std::shared_ptr<RigSession> session_;
    QSocketNotifier* reader_;
    QSocketNotifier* writer_;
    LineSplitter splitter_;
    std::string heldInput_;   // the slice under way, or what the limits held back of it
    std::size_t heldAt_ = 0;
    std::deque<Line> waiting_;
    std::size_t waitingBytes_ = 0;  // what waiting_ holds, Footprint() each
    std::string out_;         // replies the client has not taken yet
    bool peerDone_ = false;   // it closed its sending side, and all it sent has been read
    bool counted_ = true;     // its waiting lines count against the total
    bool held_ = false;       // not read because of the limits
    bool stalled_ = false;    // not read until it has taken its replies
    QElapsedTimer stalledSince_;
    bool pumpQueued_ = false; // a slice is due from the event loop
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
      goneCheck_(new QTimer(this)),
      trimAfterBurst_(new QTimer(this))
{
    connect(goneCheck_, &QTimer::timeout, this, [this] {
        for (QObject* child : children())
            if (auto* connection = dynamic_cast<Connection*>(child))
                connection->CheckGoneOrClosed();
    });
    trimAfterBurst_->setSingleShot(true);
    trimAfterBurst_->setInterval(TrimAfterMs);
    connect(trimAfterBurst_, &QTimer::timeout, this, &RigServer::ReturnFreedMemory);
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
    trimAfterBurst_->start();  // once clients have stopped leaving for a while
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
    for (QObject* child : children())
        if (auto* connection = dynamic_cast<Connection*>(child))
            connection->Resume();
}

void RigServer::ReturnFreedMemory()
{
#ifdef __GLIBC__
    // glibc keeps what a burst of clients freed (their buffers, the replies of a flood)
    // for later allocations, and after a large one it moves its mmap threshold up, so the
    // memory stays in the heap between live blocks that it never trims by itself. The
    // heap is walked once the burst is over, not on every client that leaves.
    ::malloc_trim(0);
#endif
}

}  // namespace varnox
