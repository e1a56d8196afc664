// The server's socket side against a stand-in rig: good clients answered through the gate,
// hostile ones refused or cut off, and the server still answering a good client after each.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include "tests/remote/EventWait.h"
#include "tests/remote/GatePost.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "remote/RigTarget.h"
#include "window/ActionGate.h"
#include "server/RigServer.h"

namespace varnox {
namespace {

constexpr int WaitMs = 5000;

class StandInRig final : public RigTarget {
public:
    explicit StandInRig(ActionGate& gate) : gate_(gate) {}
    double FrequencyHz() override
    {
        Note();
        return readout;
    }
    SetResult SetFrequencyHz(double hz) override
    {
        Note();
        sets.push_back(hz);
        readout = hz;
        if (duringSet)
            duringSet();
        return SetResult::Done;
    }

    double readout = 6075000;
    std::vector<double> sets;
    std::function<void()> duringSet;
    bool outsideGate = false;
    std::size_t mostWaiting = 0;

private:
    void Note()
    {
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
        rig = standIn.get();
        server = std::make_unique<RigServer>(test::PostTo(gate), std::move(standIn));
        QString error;
        ASSERT_TRUE(server->Listen(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }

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
        test::WaitUntil([&] {
            got += socket.readAll().toStdString();
            return got.size() >= expected || socket.state() != QAbstractSocket::ConnectedState;
        }, WaitMs);
        got += socket.readAll().toStdString();
        return got;
    }
    static std::string Ask(QTcpSocket& socket, const std::string& bytes, const std::string& expected)
    {
        return Exchange(socket, bytes, expected.size());
    }

    bool WaitForClients(int count)
    {
        return test::WaitUntil([&] { return server->ClientCount() == count; }, WaitMs);
    }

    // A fresh client is answered and nothing the rig was asked came from outside the gate.
    void ExpectStillServing()
    {
        auto good = Connect();
        EXPECT_EQ(Ask(*good, "f\n", "6075000\n"), "6075000\n");
        EXPECT_FALSE(rig->outsideGate);
    }

    ActionGate gate;
    StandInRig* rig = nullptr;
    std::unique_ptr<RigServer> server;
};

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
        std::string bytes;
        std::string reply;
    };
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
    EXPECT_TRUE(rig->sets.empty());
    ExpectStillServing();
}

TEST_F(RigServerTest, QuitAnswersAndCloses)
{
    auto client = Connect();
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
        test::Spin(50);
        client->abort();
        EXPECT_TRUE(WaitForClients(0));
    }
    // While its command waits behind a running action with a box open.
    gate.Run([&] {
        ActionGate::NestedLoop box(gate);
        auto client = Connect();
        client->write("F 7050000\n");
        EXPECT_TRUE(test::WaitUntil([&] { return gate.Waiting() == 1; }, WaitMs));
        client->abort();
        EXPECT_TRUE(WaitForClients(0));
    });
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
        client->abort();
        EXPECT_TRUE(WaitForClients(0));
        test::Spin(20);
    };
    client->write("F 7050000\nf\n");
    EXPECT_TRUE(test::WaitUntil([&] { return !rig->sets.empty(); }, WaitMs));
    test::Spin(50);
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
    bool cutOff = false;
    for (int round = 0; round < 2000 && !cutOff; ++round) {
        ::send(fd, batch.data(), batch.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        test::Spin(1);
        cutOff = server->ClientCount() == 0;
    }
    EXPECT_TRUE(cutOff);
    ::close(fd);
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
