// The server's socket side against a stand-in rig: reads answered at once, tunings through
// the gate, hostile clients refused or cut off, and the server still answering a good
// client after each.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include "tests/remote/EventWait.h"
#include "tests/remote/GatePost.h"
#include "remote/CommandSplit.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "remote/RigTarget.h"
#include "session/ActionGate.h"
#include "window/QtEventLoop.h"
#include "server/RigServer.h"

namespace varnox {
namespace {

// An upper bound, not a delay: WaitUntil returns as soon as its condition holds, so the full 5
// seconds are spent only where an expectation is about to fail.
constexpr int WaitMs = 5000;

// Keeps what it is told in plain public fields that the tests read and change directly. There is
// no locking, so it has to be called on the thread that runs the test's event loop.
class StandInRig final : public RigTarget {
public:
    explicit StandInRig(ActionGate& gate) : gate_(gate) {}
    double FrequencyHz() override
    {
        // A read only samples the queue length and leaves outsideGate alone, since reads may be
        // answered while no gate action is running.
        mostWaiting = std::max(mostWaiting, gate_.Waiting());
        return readout;
    }
    SetResult SetFrequencyHz(double hz) override
    {
        // Reads are answered at once; tunings only ever as an action of the gate.
        Note();
        // Recorded before duringSet runs, so a test can see the tuning in sets while that tuning
        // is still held open in a nested loop.
        sets.push_back(hz);
        readout = hz;
        if (duringSet)
            duringSet();
        return SetResult::Done;
    }

    double readout = 6075000;
    std::vector<double> sets;
    // Runs inside SetFrequencyHz, before its result is returned; a test uses it to keep the tuning
    // busy. Empty means nothing extra happens.
    std::function<void()> duringSet;
    bool outsideGate = false;
    // The longest queue seen at the moments the rig was called, not a continuous measurement.
    std::size_t mostWaiting = 0;

private:
    void Note()
    {
        // Sticky: one tuning outside a running action keeps this true for the rest of the test,
        // however many proper ones follow.
        outsideGate = outsideGate || !gate_.Running();
        mostWaiting = std::max(mostWaiting, gate_.Waiting());
    }
    ActionGate& gate_;
};

class RigServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto standIn = std::make_unique<StandInRig>(gate);
        // The raw pointer must be taken before the move, which leaves standIn empty. From then on
        // the server holds the rig and the test only looks at it.
        rig = standIn.get();
        server = std::make_unique<RigServer>(test::PostTo(gate), std::move(standIn));
        QString error;
        // Port 0 makes the system pick a free port, so test runs do not collide; clients ask the
        // server for the number through Port().
        ASSERT_TRUE(server->Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }

    // Connected here means the client's side of the handshake is done. The server may not have
    // picked the connection up yet, so a test that depends on its count waits with WaitForClients.
    std::unique_ptr<QTcpSocket> Connect()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->Port());
        EXPECT_TRUE(test::WaitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, WaitMs));
        return socket;
    }

    // Sends `bytes` and collects what comes back until it holds `expected` bytes.
    static std::string Exchange(QTcpSocket& socket, const std::string& bytes, std::size_t expected)
    {
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        std::string got;
        // A lost connection ends the wait too, so a client that was cut off does not cost the full
        // limit. The caller then gets whatever had arrived, possibly less than expected.
        test::WaitUntil([&] {
            got += socket.readAll().toStdString();
            return got.size() >= expected || socket.state() != QAbstractSocket::ConnectedState;
        }, WaitMs);
        got += socket.readAll().toStdString();
        return got;
    }
    static std::string Ask(QTcpSocket& socket, const std::string& bytes, const std::string& expected)
    {
        // The expected text serves only for its length: "6075000\n" means waiting for 8 bytes. A
        // shorter reply runs into the time limit, and a longer one read in the same go is returned
        // whole, so the caller's comparison fails.
        return Exchange(socket, bytes, expected.size());
    }

    // Leaves as a client that has gone does: the connection is reset, not half-closed.
    static void Reset(QTcpSocket& socket)
    {
        // Linger switched on with a time of zero makes closing send a reset and drop unsent data.
        // It has to be set before abort(), which gives up the descriptor.
        const linger now{1, 0};
        ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket.abort();
    }

    bool WaitForClients(int count)
    {
        // The count drops only once the server's own events have run, so it has to be awaited with
        // the loop going rather than read straight after a client closes.
        return test::WaitUntil([&] { return server->ClientCount() == count; }, WaitMs);
    }

    // A fresh client is answered and nothing the rig was asked came from outside the gate.
    void ExpectStillServing()
    {
        // Expects the readout at its initial 6075000, so a test that has tuned the rig must put it
        // back before calling this.
        auto good = Connect();
        EXPECT_EQ(Ask(*good, "f\n", "6075000\n"), "6075000\n");
        EXPECT_FALSE(rig->outsideGate);
    }

    QtEventLoop loop;
    ActionGate gate{loop};
    StandInRig* rig = nullptr;
    std::unique_ptr<RigServer> server;
};

// The set carries decimals and a CR before the newline, and the rig must still receive plain
// 7050000. The long command name then reads back the value the short one set.
TEST_F(RigServerTest, AnswersReadsAndTuningsThroughTheGate)
{
    auto client = Connect();
    EXPECT_EQ(Ask(*client, "f\n", "6075000\n"), "6075000\n");
    EXPECT_EQ(Ask(*client, "F 7050000.000000\r\n", "RPRT 0\n"), "RPRT 0\n");
    EXPECT_EQ(rig->sets, std::vector<double>{7050000});
    EXPECT_EQ(Ask(*client, "\\get_freq\n", "7050000\n"), "7050000\n");
    EXPECT_FALSE(rig->outsideGate);
}

TEST_F(RigServerTest, RefusesBadLinesAndGoesOnWithTheSameClient)
{
    struct Case {
        const char* name;
        // A std::string with its own length rather than a C string, so that the NUL case keeps all
        // 3 of its bytes.
        std::string bytes;
        std::string reply;
    };
    // The 1 MB case has no newline, so its refusal must come from the length alone, before the
    // line ends. The non-ASCII literal is split after \xA0 because a hex escape would otherwise
    // take in the digits that follow.
    const std::vector<Case> cases = {
        {"5000-byte line", std::string(5000, 'F') + "\n", "RPRT -1\n"},
        {"1 MB without newline", std::string(1 << 20, '7'), "RPRT -1\n"},
        {"NUL", std::string("f\0\n", 3), "RPRT -1\n"},
        {"not UTF-8", "F \xFF\xFE\n", "RPRT -1\n"},
        {"valid UTF-8, not ASCII", "F 7\xC2\xA0" "050000\n", "RPRT -1\n"},
        {"garbage frequency", "F nan\n", "RPRT -1\n"},
        {"unknown command", "\\send_morse CQ\n", "RPRT -4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = Connect();
        EXPECT_EQ(Ask(*client, c.bytes, c.reply), c.reply);
        // A blank line first ends whatever was left unfinished; it gets no answer.
        EXPECT_EQ(Ask(*client, "\nf\n", "6075000\n"), "6075000\n");
    }
    // Covers all the cases at once, including the long line that starts with F: nothing refused
    // got as far as a tuning.
    EXPECT_TRUE(rig->sets.empty());
    ExpectStillServing();
}

TEST_F(RigServerTest, QuitAnswersAndCloses)
{
    auto client = Connect();
    // The f after q must get no answer; a frequency arriving together with the RPRT would make the
    // text longer than expected.
    EXPECT_EQ(Ask(*client, "q\nf\n", "RPRT 0\n"), "RPRT 0\n");
    EXPECT_TRUE(test::WaitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }, WaitMs));
    EXPECT_TRUE(WaitForClients(0));
    ExpectStillServing();
}

TEST_F(RigServerTest, AClientThatLeavesMidLineOrWhileItsCommandWaitsLosesOnlyTheCommand)
{
    // Mid-line: the unfinished line is never run.
    {
        auto client = Connect();
        client->write("F 70500");
        // Gives the server time to read the partial line, so that the client leaves with bytes
        // already buffered there and not merely in transit.
        test::Spin(50);
        client->abort();
        EXPECT_TRUE(WaitForClients(0));
    }
    // While its command waits behind a running action with a box open.
    gate.Run([&] {
        // The nested loop keeps events flowing while the outer action still counts as running, so
        // the client's set is received but has to queue.
        ActionGate::NestedLoop box(gate);
        auto client = Connect();
        client->write("F 7050000\n");
        EXPECT_TRUE(test::WaitUntil([&] { return gate.Waiting() == 1; }, WaitMs));
        Reset(*client);
        EXPECT_TRUE(WaitForClients(0));
    });
    // The gate is free again here, so a command left over from the departed client would run now
    // and show up in sets.
    test::Spin(50);
    EXPECT_TRUE(rig->sets.empty());
    ExpectStillServing();
}

TEST_F(RigServerTest, AClientThatLeavesWhileItsCommandHasABoxOpenIsNotAnswered)
{
    auto client = Connect();
    rig->duringSet = [&] {
        // The tuning's error box: its loop sees the client go and the connection deleted.
        ActionGate::NestedLoop box(gate);
        Reset(*client);
        EXPECT_TRUE(WaitForClients(0));
        // WaitUntil delivers deferred deletions on each pass, so the connection can be destroyed
        // while its own command is still on the call stack.
        test::Spin(20);
    };
    // The read behind the set belongs to a client that is gone by the time the set returns, so
    // there is nobody left to answer.
    client->write("F 7050000\nf\n");
    EXPECT_TRUE(test::WaitUntil([&] { return !rig->sets.empty(); }, WaitMs));
    test::Spin(50);
    // The hook refers to the local client, while the rig lives on until the fixture is torn down.
    rig->duringSet = nullptr;
    EXPECT_EQ(rig->sets, std::vector<double>{7050000});
    rig->readout = 6075000;
    ExpectStillServing();
}

TEST_F(RigServerTest, AFloodIsAnsweredInOrderWithFewCommandsWaiting)
{
    auto client = Connect();
    std::string flood;
    std::string expected;
    // Each pair sets a different frequency and reads it back, so a swapped or dropped command
    // changes the text. The first pair must answer "RPRT 0\n1000000\n", 15 bytes, and the whole
    // flood 7500.
    for (int i = 0; i < 500; ++i) {
        const std::string hz = std::to_string(1000000 + i);
        flood += "F " + hz + "\nf\n";
        expected += "RPRT 0\n" + hz + "\n";
    }
    EXPECT_EQ(Ask(*client, flood, expected), expected);
    EXPECT_EQ(rig->sets.size(), 500u);
    EXPECT_LE(rig->mostWaiting, static_cast<std::size_t>(RigServer::MaxQueuedCommands));
}

TEST_F(RigServerTest, KeepsToItsClientLimitAndClosesTheRestAtOnce)
{
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // None of the connections is awaited, so they reach the server close together and its limit is
    // tested against a burst.
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server->Port());
    }
    auto closed = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto& c) {
            return c->state() == QAbstractSocket::UnconnectedState;
        });
    };
    EXPECT_TRUE(test::WaitUntil([&] { return closed() == 64 - RigServer::MaxClients; }, WaitMs));
    // The count was right at one moment; waiting and checking again catches a server that goes on
    // closing clients it had accepted.
    test::Spin(50);
    EXPECT_EQ(closed(), 64 - RigServer::MaxClients);
    EXPECT_EQ(server->ClientCount(), RigServer::MaxClients);
    for (auto& client : clients) {
        if (client->state() == QAbstractSocket::ConnectedState) {
            EXPECT_EQ(Ask(*client, "f\n", "6075000\n"), "6075000\n");
        }
    }
    clients.clear();
    EXPECT_TRUE(WaitForClients(0));
    ExpectStillServing();
}

TEST_F(RigServerTest, AClientThatNeverReadsIsCutOffOnceItsRepliesPileUp)
{
    // A plain socket with a small receive window that is never read: the replies back up
    // into the server's write buffer.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int window = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(WaitForClients(1));

    const std::string batch = [] {
        std::string b = "\\chk_vfo\n";
        for (int i = 0; i < 100; ++i)
            b += "\\dump_state\n";
        return b;
    }();
    // Once the buffers are full its input is no longer read, and it is cut off when it
    // still takes nothing.
    EXPECT_TRUE(test::WaitUntil([&] {
        ::send(fd, batch.data(), batch.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        return server->ClientCount() == 0;
    }, 2 * RigServer::MaxStalledMs));
    ::close(fd);
    ExpectStillServing();
}

// Sends `bytes` on a plain socket and closes its sending side, as `printf ... | nc -N` does.
int SendAndHalfClose(quint16 port, const std::string& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // This blocking connect returns although the server's loop is not running, because the kernel
    // completes the handshake for a listening socket.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    // The receiving side is still open and the descriptor now belongs to the caller; ReadToEnd
    // closes it.
    return fd;
}

// Reads until the server closes.
std::string ReadToEnd(int fd)
{
    std::string got;
    bool ended = false;
    // Only a receive of 0 bytes counts as the end. A negative result, whether no data yet or a
    // reset, keeps waiting, so a connection that was reset instead of closed fails after WaitMs.
    test::WaitUntil([&] {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        ended = n == 0;
        return ended;
    }, WaitMs);
    EXPECT_TRUE(ended) << "the server did not close";
    ::close(fd);
    return got;
}

TEST_F(RigServerTest, ReadsAreAnsweredAtOnceWhileABoxIsOpenBehindTheSameClientsWaitingSet)
{
    auto first = Connect();
    auto second = Connect();
    gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        first->write("F 7050000\nf\n");
        // From here the first client's set is known to be queued, so the answers below really are
        // given past a waiting set.
        EXPECT_TRUE(test::WaitUntil([&] { return gate.Waiting() == 1; }, WaitMs));
        EXPECT_EQ(Ask(*second, "f\n\\chk_vfo\n", "6075000\n0\n"), "6075000\n0\n");
        const std::string blocks = "get_freq:\nFrequency: 6075000\nRPRT 0\n"
                                   "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"
                                   "get_vfo:\nVFO: VFOA\nRPRT 0\n";
        // Three commands on one line in extended form: each gets its own block with its own RPRT,
        // and the frequency is still the old one because the set has not run.
        EXPECT_EQ(Ask(*second, "+f +m +v\n", blocks), blocks);
        auto third = Connect();
        EXPECT_EQ(Ask(*third, "\\get_powerstat\n", "1\n"), "1\n");
        test::Spin(50);
        EXPECT_EQ(first->readAll().toStdString(), "") << "its read waits behind its own set";
        EXPECT_TRUE(rig->sets.empty());
    });
    // The empty write sends nothing and only collects: 7 bytes for "RPRT 0\n" and 8 for
    // "7050000\n" make 15. The read gives the new value, as it ran after the set.
    EXPECT_EQ(Exchange(*first, "", 15), "RPRT 0\n7050000\n");
    EXPECT_FALSE(rig->outsideGate);
}

TEST_F(RigServerTest, AHalfClosedClientHasItsLinesRunAndAnsweredThenIsClosed)
{
    EXPECT_EQ(ReadToEnd(SendAndHalfClose(server->Port(), "F 7050000\nf\n")), "RPRT 0\n7050000\n");
    // Also when its set must wait behind a box: it stays connected until answered.
    int fd = -1;
    gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        fd = SendAndHalfClose(server->Port(), "F 7100000\nf\n");
        // Time enough for the server to notice the end of the client's input; closing on that
        // alone would bring the count below to 0.
        test::Spin(100);
        EXPECT_EQ(server->ClientCount(), 1);
    });
    EXPECT_EQ(ReadToEnd(fd), "RPRT 0\n7100000\n");
    EXPECT_TRUE(WaitForClients(0));
    EXPECT_EQ(rig->sets, (std::vector<double>{7050000, 7100000}));
}

TEST_F(RigServerTest, AClientRightAfterThirtyTwoHaveClosedIsServed)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < RigServer::MaxClients; ++i) {
            clients.push_back(Connect());
            EXPECT_EQ(Ask(*clients.back(), "f\n", "6075000\n"), "6075000\n");
        }
        // The server learns of these closings only when Connect runs the loop, together with the
        // new connection. If the departed still counted, the newcomer would be one over the limit
        // and be turned away.
        clients.clear();  // all close at once, and at once comes one more
        auto next = Connect();
        EXPECT_EQ(Ask(*next, "f\n", "6075000\n"), "6075000\n");
        // Each round fills the server exactly to its limit, so the extra client has to be gone
        // before the next one starts.
        next.reset();
        EXPECT_TRUE(WaitForClients(0));
    }
}

TEST_F(RigServerTest, WaitingLinesAreCappedInAllAndGoWithAClientThatHasGone)
{
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        std::string lines;
        for (int i = 0; i < 3 * RigServer::MaxQueuedCommands; ++i)
            lines += "F " + std::to_string(7000000 + i) + " " + std::string(900, '9') + "\n";
        for (int i = 0; i < RigServer::MaxClients; ++i) {
            clients.push_back(Connect());
            clients.back()->write(lines.data(), static_cast<qint64>(lines.size()));
        }
        test::Spin(300);
        // A client is held back once the total is full and it has lines waiting; one that
        // had none when the total filled up has its first set taken.
        EXPECT_GE(server->WaitingLines(), RigServer::MaxWaitingCommands);
        EXPECT_LT(server->WaitingLines(), RigServer::MaxWaitingCommands + RigServer::MaxClients);
        EXPECT_LE(gate.Waiting(), 1u) << "one turn in the gate, whoever waits";
        for (auto& client : clients)
            Reset(*client);
        EXPECT_TRUE(WaitForClients(0));
        EXPECT_EQ(server->WaitingLines(), 0);
    });
    test::Spin(50);
    EXPECT_TRUE(rig->sets.empty());
    ExpectStillServing();
}

// A line of a thousand glued one-letter commands holds some eighty times its text once split:
// such lines are held back by what they hold, not only by their count.
TEST_F(RigServerTest, LinesOfGluedCommandsAreHeldBackByWhatTheyHold)
{
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        std::string lines;
        for (int i = 0; i < RigServer::MaxQueuedCommands; ++i)
            lines += "F " + std::to_string(7000000 + i) + " " + std::string(900, 'f') + "\n";
        for (int i = 0; i < RigServer::MaxClients; ++i) {
            clients.push_back(Connect());
            clients.back()->write(lines.data(), static_cast<qint64>(lines.size()));
        }
        test::Spin(300);
        const std::size_t oneLine = ParsedLine("F 7000000 " + std::string(900, 'f')).Footprint();
        EXPECT_GT(server->WaitingLines(), 0);
        EXPECT_LE(server->WaitingBytes(), RigServer::MaxWaitingBytes + RigServer::MaxClients * 2 * oneLine);
        for (auto& client : clients)
            Reset(*client);
        EXPECT_TRUE(WaitForClients(0));
        EXPECT_EQ(server->WaitingBytes(), 0u);
    });
    test::Spin(50);
    ExpectStillServing();
}

// Sets in lines of `count` "F hz" lines, from `hz` on.
std::string Sets(int count, int hz)
{
    // Sets(2, 7000000) gives "F 7000000\nF 7000001\n"; the rising values let a test tell one set
    // from another.
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "F " + std::to_string(hz + i) + "\n";
    return lines;
}

TEST_F(RigServerTest, ReadersAreAnsweredWhileEveryWaitingPlaceIsTaken)
{
    // Just enough clients, each with a full share, to fill the total. The exact count awaited
    // below is reached only if MaxWaitingCommands is a multiple of MaxQueuedCommands.
    constexpr int setters = RigServer::MaxWaitingCommands / RigServer::MaxQueuedCommands;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::unique_ptr<QTcpSocket> late;
    gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        for (int i = 0; i < setters; ++i) {
            clients.push_back(Connect());
            const std::string lines = Sets(RigServer::MaxQueuedCommands, 7000000 + 100 * i);
            clients.back()->write(lines.data(), static_cast<qint64>(lines.size()));
        }
        ASSERT_TRUE(test::WaitUntil([&] {
            return server->WaitingLines() == RigServer::MaxWaitingCommands;
        }, WaitMs));
        // Readers, old and new, are read and answered as usual.
        for (int i = 0; i < 18; ++i) {
            // Each reader is gone at the end of its round, so the next one is a new connection met
            // by the same full queue.
            auto reader = Connect();
            EXPECT_EQ(Ask(*reader, "f\n\\chk_vfo\n", "6075000\n0\n"), "6075000\n0\n") << i;
        }
        // A client with nothing waiting has its set taken, and what follows waits behind it.
        late = Connect();
        late->write("F 7100000\nf\n");
        EXPECT_TRUE(test::WaitUntil([&] {
            return server->WaitingLines() == RigServer::MaxWaitingCommands + 1;
        }, WaitMs));
        EXPECT_TRUE(rig->sets.empty());
    });
    EXPECT_EQ(Exchange(*late, "", 15), "RPRT 0\n7100000\n");
    // No set was lost to the full queue: all the setters' lines ran, and the late client's one on
    // top.
    EXPECT_EQ(rig->sets.size(), static_cast<std::size_t>(RigServer::MaxWaitingCommands + 1));
    EXPECT_EQ(rig->sets.back(), 7100000) << "in the order they came";
    EXPECT_FALSE(rig->outsideGate);
}

TEST_F(RigServerTest, ClientsThatClosedTheirSideHoldNoWaitingPlaces)
{
    // Each sends more than its own share and closes its sending side (or closes at once):
    // its sets are still run and answered, but do not keep a later client waiting.
    constexpr int closers = RigServer::MaxWaitingCommands / RigServer::MaxQueuedCommands;
    // Four lines beyond one client's share, so part of the input exceeds what a client may have
    // waiting while the box is open.
    constexpr int sent = RigServer::MaxQueuedCommands + 4;
    std::vector<int> fds;
    std::unique_ptr<QTcpSocket> later;
    gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        for (int i = 0; i < closers; ++i)
            fds.push_back(SendAndHalfClose(server->Port(), Sets(sent, 7000000 + 100 * i)));
        ASSERT_TRUE(test::WaitUntil([&] { return server->ClientCount() == closers; }, WaitMs));
        // Nothing has run yet, as the box still holds the gate. The count falls to 0 because lines
        // from clients that ended their input stop being counted, not because they are done.
        EXPECT_TRUE(test::WaitUntil([&] { return server->WaitingLines() == 0; }, WaitMs))
            << server->WaitingLines() << " still count";
        later = Connect();
        const std::string lines = Sets(RigServer::MaxQueuedCommands, 8000000);
        later->write(lines.data(), static_cast<qint64>(lines.size()));
        // The later client gets its whole share counted, which would fail if the closed clients
        // still took up places.
        EXPECT_TRUE(test::WaitUntil([&] {
            return server->WaitingLines() == RigServer::MaxQueuedCommands;
        }, WaitMs));
        EXPECT_EQ(server->ClientCount(), closers + 1);
    });
    std::string answers;
    for (int i = 0; i < sent; ++i)
        answers += "RPRT 0\n";
    // Read only after the gate is free: with the box open no set could run, and ReadToEnd would
    // wait in vain for the close.
    for (int fd : fds)
        EXPECT_EQ(ReadToEnd(fd), answers);
    EXPECT_EQ(rig->sets.size(), static_cast<std::size_t>(closers * sent + RigServer::MaxQueuedCommands));
    later.reset();
    EXPECT_TRUE(WaitForClients(0));
    EXPECT_EQ(server->WaitingLines(), 0);
}

// A client that sends 64 KiB blocks of reads without pause for at most FloodLimit, on one
// thread, and reads its answers as they come on another.
class Flooder {
public:
    // Ends the sending even if the test never calls Finish.
    static constexpr auto FloodLimit = std::chrono::seconds(20);

    explicit Flooder(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!connected_)
            return;
        sending_ = true;
        writer_ = std::thread([this] { Send(); });
        reader_ = std::thread([this] { Read(); });
    }
    ~Flooder() { Stop(); }

    bool Connected() const { return connected_; }
    bool Sending() const { return sending_; }
    std::size_t Answered() const { return answered_; }
    // Every answer so far is the frequency, whole and in line.
    bool AllRight() const { return allRight_; }

    // Stops and leaves, with answers still to come.
    void Stop()
    {
        stop_ = true;
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);  // a blocked send or poll returns
        if (writer_.joinable())
            writer_.join();
        if (reader_.joinable())
            reader_.join();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    void Send()
    {
        std::string block;
        while (block.size() + 2 <= 64 * 1024)
            block += "f\n";
        const auto deadline = std::chrono::steady_clock::now() + FloodLimit;
        while (!stop_ && std::chrono::steady_clock::now() < deadline)
            if (::send(fd_, block.data(), block.size(), MSG_NOSIGNAL) <= 0)
                break;
        sending_ = false;
    }

    void Read()
    {
        const std::string answer = "6075000\n";
        std::string pattern;  // answers from any offset on, compared at once
        while (pattern.size() < 65536 + answer.size())
            pattern += answer;
        std::vector<char> buffer(65536);
        std::size_t bytes = 0;
        while (!stop_) {
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            const auto got = static_cast<std::size_t>(n);
            if (std::memcmp(buffer.data(), pattern.data() + bytes % answer.size(), got) != 0)
                allRight_ = false;
            bytes += got;
            answered_ = bytes / answer.size();
        }
    }

    int fd_;
    bool connected_ = false;
    std::thread writer_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sending_{false};
    std::atomic<bool> allRight_{true};
    std::atomic<std::size_t> answered_{0};
};

TEST_F(RigServerTest, AFloodingClientIsServedInTurnWithTheOthers)
{
    Flooder flood(server->Port());
    ASSERT_TRUE(flood.Connected());
    // Under way at full speed, its socket never empty.
    ASSERT_TRUE(test::WaitUntil([&] { return flood.Answered() > 100000; }, 4 * WaitMs));
    for (int i = 0; i < 20; ++i) {
        const std::size_t before = flood.Answered();
        auto probe = Connect();
        EXPECT_EQ(Ask(*probe, "f\n", "6075000\n"), "6075000\n") << i;
        EXPECT_TRUE(flood.Sending()) << "answered only once the flood had stopped";
        EXPECT_TRUE(test::WaitUntil([&] { return flood.Answered() > before; }, WaitMs))
            << "the flood is served too";
    }
    flood.Stop();
    EXPECT_TRUE(flood.AllRight()) << "the flood's answers, whole and in order";
    EXPECT_TRUE(WaitForClients(0));
    ExpectStillServing();
}

TEST_F(RigServerTest, ListenSaysWhyItCannot)
{
    RigServer second(test::PostTo(gate), std::make_unique<StandInRig>(gate));
    QString error;
    EXPECT_FALSE(second.Listen(QHostAddress::LocalHost, server->Port(), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace varnox
