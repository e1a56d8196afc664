// hamlib's own client (rigctl, "NET rigctl", model 2) against the real program serving
// --rigctl on loopback, on its own X server with the emulated adapter: what the client
// gets, what reaches the adapter, and what the window shows and asks of the user.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ProgramOnScreen.h"
#include "tuning/BandPlan.h"

namespace varnox::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds RigctlLimit = 30s;

// Where a tuning shows: the tuning bar with its band edges, and the readout under it.
constexpr Area TuningView{8, 64, 440, 60};

// The server's answer to the client's set_freq, from rigctl's -vvvvv trace: "RPRT -1".
// rigctl 4.5 ends with 0 and prints nothing on a refused set, and its own start-up
// exchange has refusals of its own, so only the reply after the set counts.
std::string SetReply(const std::string& trace)
{
    const auto set = trace.find("netrigctl_set_freq called");
    const auto reply = trace.find("RPRT ", set == std::string::npos ? trace.size() : set);
    if (reply == std::string::npos)
        return "(no reply to the set in the trace)";
    const auto end = trace.find_first_not_of("-0123456789", reply + 5);
    return trace.substr(reply, end - reply);
}

// A plain TCP client, as a logger or a script is: lines out, bytes back.
class RawClient {
public:
    explicit RawClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // What arrives within `limit`, returned as soon as `expected` bytes or the end are there.
    std::string Receive(std::size_t expected, std::chrono::milliseconds limit)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (got.size() < expected) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    std::string Ask(const std::string& line, const std::string& expected)
    {
        Send(line);
        return Receive(expected.size(), 5s);
    }

private:
    int fd_ = -1;
};

// The program's resident memory, from /proc.
long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

class RigctlOnScreen : public ProgramOnScreen {
protected:
    // Launched, serving remote control on a free loopback port.
    void Serving() { port_ = LaunchedServing(); }

    // The program and its adapter log anew, on the same screen.
    void Restart(const std::string& logName)
    {
        program_.reset();
        log_ = dir_.File(logName);
    }

    std::vector<std::string> RigctlCommand(const std::vector<std::string>& command)
    {
        std::vector<std::string> argv{"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(port_)};
        argv.insert(argv.end(), command.begin(), command.end());
        return argv;
    }

    Environment ClientEnvironment()
    {
        Environment env = Environment::Inherited();
        env.Set("HOME", dir_.File(""));  // no settings of the user's
        return env;
    }

    CommandResult Rigctl(const std::vector<std::string>& command)
    {
        const CommandResult run = RunCommand(RigctlCommand(command), ClientEnvironment(), RigctlLimit);
        if (run.timedOut || run.exitCode == 127)
            ADD_FAILURE() << "rigctl did not run to its end (package libhamlib-utils)";
        return run;
    }

    // rigctl on a thread of its own, while the test answers the boxes.
    std::future<CommandResult> RigctlMeanwhile(const std::vector<std::string>& command)
    {
        return std::async(std::launch::async, [argv = RigctlCommand(command), env = ClientEnvironment()] {
            return RunCommand(argv, env, RigctlLimit);
        });
    }

    std::string ReadFrequency() { return Rigctl({"f"}).output; }

    // Presses OK on every box until none has come for a while; how many there were.
    int DismissEveryBox()
    {
        int boxes = 0;
        auto quietSince = Clock::now();
        while (Clock::now() - quietSince < 1500ms) {
            const auto open = Boxes();
            if (open.empty()) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            DismissBox(open.front());
            ++boxes;
            quietSince = Clock::now();
        }
        return boxes;
    }

    // The tuning view once the window has taken a preselector step, as every run here
    // ends: the mouse and the focus are then where they are in every other such run.
    // Nothing may have gone out since the last streams were looked at.
    Image TuningViewAfterMark()
    {
        EXPECT_EQ(Texts(StreamsUpToMark(ClosedCount(Wire()), 0)), std::vector<std::string>{});
        return Shot(TuningView);
    }

    // The same view of a program started at that frequency from the command line.
    Image TuningViewStartedAt(const std::string& hz)
    {
        Restart("started-at-" + hz + ".log");
        Launched("none", {"--frequency", hz});
        return TuningViewAfterMark();
    }

    int port_ = 0;
};

TEST_F(RigctlOnScreen, ReadsTheStartFrequencyAndSetsOneWithinTheBandLikeADrag)
{
    Serving();
    const CommandResult read = Rigctl({"f"});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.output, "6075000\n");
    EXPECT_EQ(read.errors, "");
    const Image startView = TuningViewAfterMark();

    CommandResult set;
    const auto sent = StreamsOf([&] { set = Rigctl({"F", "7050000"}); }, 1);
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.output, "");
    EXPECT_EQ(set.errors, "");
    // A drag of the tuning bar to count 1407 (7035 kHz + 15 kHz offset) sends just this.
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningText(1407)});
    EXPECT_EQ(ReadFrequency(), "7050000\n");

    const Image setView = TuningViewAfterMark();
    EXPECT_NE(setView, startView);
    EXPECT_EQ(setView, TuningViewStartedAt("7050000")) << "the readout, the bar and the band edges";
}

// Outside the band in force the set clicks the band button (its tuning, and a second one
// where the new range moves the bar) and then drags the bar to the nearest count.
TEST_F(RigctlOnScreen, ASetOutsideTheBandInForceSendsWhatTheBandButtonAndADragWould)
{
    const struct {
        const char* hz;
        Area button;
        std::size_t row;
        int count;
        const char* readBack;
    } cases[] = {
        {"14000000", Band4To20, 4, 1399, "14005000\n"},   // a tie of counts: the higher
        {"25000000", Band10To30, 5, 999, "24990000\n"},   // the new range moves the bar to 1200
        {"145500", Band013To08, 0, 261, "145500\n"},      // half a kHz a count
        // The count stays 1212: no drag, yet the readout shows the offset again.
        {"12135000", Band4To20, 4, 1212, "12135000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("F ") + c.hz);
        Restart(std::string("gui-") + c.hz + ".log");
        Launched();
        std::vector<std::string> expected = Texts(StreamsOf([&] { Click(c.button.Centre()); }, 1));
        ASSERT_FALSE(expected.empty()) << "the band click tunes";
        // A drag only where the band click left the bar elsewhere.
        if (c.count != std::clamp(1212, BandTable[c.row].Min, BandTable[c.row].Max))
            expected.push_back(TuningText(c.count, c.row));

        Restart(std::string("rigctl-") + c.hz + ".log");
        Serving();
        CommandResult set;
        const auto sent = StreamsOf([&] { set = Rigctl({"F", c.hz}); }, expected.size());
        EXPECT_EQ(set.exitCode, 0);
        EXPECT_EQ(set.errors, "");
        EXPECT_EQ(Texts(sent), expected);
        EXPECT_EQ(ReadFrequency(), c.readBack);
        const Image setView = TuningViewAfterMark();
        EXPECT_EQ(setView, TuningViewStartedAt(c.hz)) << "the readout, the bar and the band edges";
    }
}

TEST_F(RigctlOnScreen, TheOffsetMovesWhatAReadGivesAndSendsNothing)
{
    Serving();
    EXPECT_EQ(Texts(StreamsOf([&] { Click(OffsetBar.LeftArrow()); }, 0)), std::vector<std::string>{})
        << "offset 15 to 14";
    EXPECT_EQ(ReadFrequency(), "6074000\n");
}

TEST_F(RigctlOnScreen, AFrequencyNoBandHoldsIsRefusedAndChangesNothing)
{
    Serving();
    const Image before = TuningViewAfterMark();
    CommandResult set;
    EXPECT_EQ(Texts(StreamsOf([&] { set = Rigctl({"-vvvvv", "F", "50000000"}); }, 0)),
              std::vector<std::string>{});
    EXPECT_EQ(SetReply(set.errors), "RPRT -1");
    EXPECT_EQ(Shot(TuningView), before) << "the readout, the bar and the band edges";
    EXPECT_EQ(ReadFrequency(), "6075000\n");
}

// The set waits for the user to answer every report of the stream, then hears of the failure.
TEST_F(RigctlOnScreen, WithoutTheAdapterTheFiveReportsComeThenAnIoError)
{
    Serving();
    test::WriteFileAtomically(control_, "absent");
    auto set = RigctlMeanwhile({"-vvvvv", "F", "7050000"});
    for (int box = 1; box <= 5; ++box) {
        SCOPED_TRACE("box " + std::to_string(box));
        const WindowId open = WaitForBox();
        EXPECT_EQ(Boxes().size(), 1u) << "one at a time";
        EXPECT_EQ(set.wait_for(0ms), std::future_status::timeout) << "answered before the box";
        DismissBox(open);
    }
    ASSERT_EQ(set.wait_for(RigctlLimit), std::future_status::ready);
    EXPECT_EQ(SetReply(set.get().errors), "RPRT -6");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Wire().size(), 1u) << "only the start-up tuning reached the adapter";
}

// A second client's command arrives while the first one's error box is open: it waits
// until the box is answered, and then gets a box of its own, never one inside the other.
TEST_F(RigctlOnScreen, ACommandWaitsWhileAnotherCommandsBoxIsOpen)
{
    Serving();
    test::WriteFileAtomically(control_, "bulk-fail-from:1");
    auto first = RigctlMeanwhile({"-vvvvv", "F", "7050000"});
    const WindowId firstBox = WaitForBox();

    const std::string secondTrace = dir_.File("second-rigctl.out");
    ChildProcess second(RigctlCommand({"-vvvvv", "F", "7100000"}), ClientEnvironment(), secondTrace);
    WaitFor("the second client to send", [&] {
        return test::ReadFile(secondTrace).find("\\chk_vfo") != std::string::npos;
    });
    std::this_thread::sleep_for(500ms);  // time enough to run it, were it run nested
    EXPECT_EQ(Boxes(), std::vector<WindowId>{firstBox});
    EXPECT_EQ(Wire().size(), 2u) << "the start-up tuning and the first set's, nothing of the second";
    EXPECT_TRUE(second.Running());

    const std::uint64_t dismissedNs = MonotonicNs();
    DismissBox(firstBox);
    const WindowId secondBox = WaitForBox();
    EXPECT_EQ(Boxes(), std::vector<WindowId>{secondBox});
    DismissBox(secondBox);

    ASSERT_EQ(first.wait_for(RigctlLimit), std::future_status::ready);
    EXPECT_EQ(SetReply(first.get().errors), "RPRT -6");
    ASSERT_EQ(second.WaitForExit(RigctlLimit), std::optional<int>(0));
    EXPECT_EQ(SetReply(test::ReadFile(secondTrace)), "RPRT -6");
    EXPECT_TRUE(Boxes().empty()) << "one box for each command";

    const auto streams = Wire();
    ASSERT_EQ(streams.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_EQ(streams[i].FailedBulkWrites(), 1u) << "stream " << i;
    EXPECT_GT(streams[2].OpenNs(), dismissedNs) << "the second set's stream before the first box was answered";
    test::WriteFileAtomically(control_, "none");
    EXPECT_EQ(ReadFrequency(), "7100000\n") << "the second set came last";
}

// hamlib 4.5 asks \get_lock_mode before a mode change; the one mode is taken, any other
// refused, and rigctl says so.
// The demodulator's modes are taken, also before anyone listens, and kept; a mode it
// lacks is refused. None of it reaches the adapter.
TEST_F(RigctlOnScreen, TheDemodulatorsModesAreTakenAndOthersRefused)
{
    Serving();
    for (const char* mode : {"USB", "LSB"}) {
        const CommandResult taken = Rigctl({"M", mode, "0"});
        EXPECT_EQ(taken.exitCode, 0) << mode;
        EXPECT_EQ(taken.output, "") << mode;
        EXPECT_EQ(taken.errors, "") << mode;
    }
    EXPECT_EQ(Rigctl({"m"}).output.rfind("LSB\n", 0), 0u) << "the mode set is the one read";
    const CommandResult fm = Rigctl({"M", "FM", "0"});
    EXPECT_EQ(fm.output.rfind("set_mode: error = ", 0), 0u) << fm.output;
    EXPECT_NE(fm.output.find("Invalid parameter"), std::string::npos) << fm.output;
    EXPECT_EQ(Wire().size(), 1u) << "only the start-up tuning";
}

// The listening tools and the AGC in hamlib's words, set before anyone listens: each reads
// back as set, also on a later connection, and none of it reaches the adapter.
TEST_F(RigctlOnScreen, TheListeningToolsAreSetAndReadBackInHamlibsWords)
{
    Serving();
    const CommandResult set = Rigctl({"U", "NB", "1", "U", "NR", "1", "U", "ANF", "1", "L", "NR", "0.25",
                                      "L", "SQL", "0.5", "L", "AGC", "2"});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.output, "");
    EXPECT_EQ(set.errors, "");
    const CommandResult read = Rigctl({"u", "NB", "u", "NR", "u", "ANF", "l", "NR", "l", "SQL", "l", "AGC"});
    EXPECT_EQ(read.output, "1\n1\n1\n0.250000\n0.500000\n2\n");
    EXPECT_EQ(read.errors, "");
    // hamlib's AGC values other than ours read back as the speed they became.
    EXPECT_EQ(Rigctl({"L", "AGC", "1", "l", "AGC", "L", "AGC", "6", "l", "AGC", "L", "AGC", "0", "l", "AGC"}).output,
              "2\n5\n0\n");
    const CommandResult refused = Rigctl({"L", "SQL", "1.5"});
    EXPECT_EQ(refused.output.rfind("set_level: error = ", 0), 0u) << refused.output;
    EXPECT_NE(refused.output.find("Invalid parameter"), std::string::npos) << refused.output;
    EXPECT_EQ(Rigctl({"l", "SQL"}).output, "0.500000\n");
    EXPECT_EQ(Wire().size(), 1u) << "only the start-up tuning";
}

// Without listening the meter has nothing to read, and the client is told so rather than
// given a level.
TEST_F(RigctlOnScreen, TheMeterIsNotAvailableWithoutListening)
{
    Serving();
    for (const char* level : {"STRENGTH", "RAWSTR"}) {
        const CommandResult read = Rigctl({"l", level});
        EXPECT_EQ(read.output.rfind("get_level: error = ", 0), 0u) << level << ": " << read.output;
        EXPECT_NE(read.output.find("Feature not available"), std::string::npos) << level << ": " << read.output;
    }
    EXPECT_EQ(ReadFrequency(), "6075000\n") << "the connection and the program carry on";
}

// The split and VFO B as hamlib's clients set them: told back, the same to the next
// client, and never sent to the receiver.
TEST_F(RigctlOnScreen, TheSplitAndVfoBAreToldBackAndNeverTuneTheReceiver)
{
    Serving();
    const CommandResult set = Rigctl({"S", "1", "VFOB", "s", "I", "14075500", "i", "X", "USB", "0", "x",
                                      "V", "VFOB", "v", "F", "7100000", "f", "V", "VFOA", "f"});
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(set.output, "1\nVFOB\n14075500\nUSB\n2400\nVFOB\n7100000\n6075000\n");
    EXPECT_EQ(set.errors, "");
    EXPECT_EQ(Rigctl({"s", "i", "v", "f"}).output, "1\nVFOB\n7100000\nVFOA\n6075000\n");
    EXPECT_EQ(Texts(StreamsUpToMark(ClosedCount(Wire()), 0)), std::vector<std::string>{})
        << "nothing after the start-up tuning";
}

// VFO B, which hamlib reaches by switching to it and back, keeps its frequency and sends
// nothing to the receiver.
TEST_F(RigctlOnScreen, ThePythonBindingTunesVfoAAndKeepsVfoBWithoutTuning)
{
    Serving();
    const std::string script = R"(
import Hamlib, sys
Hamlib.rig_set_debug(Hamlib.RIG_DEBUG_NONE)
rig = Hamlib.Rig(2)
rig.set_conf("rig_pathname", sys.argv[1])
rig.open(); print("open", rig.error_status)
print("get", int(rig.get_freq()), rig.error_status)
rig.set_freq(Hamlib.RIG_VFO_A, 7050000); print("setA", rig.error_status)
print("getA", int(rig.get_freq(Hamlib.RIG_VFO_A)), rig.error_status)
rig.set_freq(Hamlib.RIG_VFO_B, 7100000); print("setB", rig.error_status)
print("getB", int(rig.get_freq(Hamlib.RIG_VFO_B)), rig.error_status)
print("get", int(rig.get_freq()), rig.error_status)
rig.close()
)";
    CommandResult run;
    const auto sent = StreamsOf([&] {
        run = RunCommand({"/usr/bin/python3", "-c", script, "127.0.0.1:" + std::to_string(port_)},
                         ClientEnvironment(), RigctlLimit);
    }, 1);
    EXPECT_EQ(run.exitCode, 0) << run.errors << " (package python3-hamlib)";
    EXPECT_EQ(run.output, "open 0\nget 6075000 0\nsetA 0\ngetA 7050000 0\nsetB 0\ngetB 7100000 0\nget 7050000 0\n");
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningText(1407)}) << "nothing for VFO B";
}

// A rigctld in front of the program, as shack set-ups chain them: its clients tune and read
// through it.
TEST_F(RigctlOnScreen, AChainedRigctldTunesAndReadsThroughToTheProgram)
{
    Serving();
    const int front = FreePort();
    ChildProcess rigctld({"rigctld", "-m", "2", "-r", "127.0.0.1:" + std::to_string(port_), "-T",
                          "127.0.0.1", "-t", std::to_string(front)},
                         ClientEnvironment(), dir_.File("rigctld.out"));
    WaitFor("the chained rigctld to listen", [&] {
        try {
            RawClient probe(front);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    });
    auto viaFront = [&](const std::vector<std::string>& command) {
        std::vector<std::string> argv{"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(front)};
        argv.insert(argv.end(), command.begin(), command.end());
        return RunCommand(argv, ClientEnvironment(), RigctlLimit);
    };
    CommandResult set;
    const auto sent = StreamsOf([&] { set = viaFront({"F", "7050000"}); }, 1);
    EXPECT_EQ(set.exitCode, 0);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningText(1407)});
    EXPECT_EQ(viaFront({"f"}).output, "7050000\n");
    EXPECT_EQ(ReadFrequency(), "7050000\n");
}

// A logger's poll: several commands on one line, each answered in its own block.
TEST_F(RigctlOnScreen, ALoggersLineOfSeveralCommandsGetsABlockForEach)
{
    Serving();
    RawClient logger(port_);
    const std::string blocks = "get_freq:\nFrequency: 6075000\nRPRT 0\n"
                               "get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n"
                               "get_vfo:\nVFO: VFOA\nRPRT 0\n";
    EXPECT_EQ(logger.Ask("+f +m +v\n", blocks), blocks);
    EXPECT_EQ(logger.Ask("fmv\n", "6075000\nUSB\n2400\nVFOA\n"), "6075000\nUSB\n2400\nVFOA\n");
}

// While a set's error box is open, other clients read and new ones open; the set's own
// client hears nothing more until its set is answered.
TEST_F(RigctlOnScreen, ReadsAreAnsweredWhileABoxIsOpen)
{
    Serving();
    test::WriteFileAtomically(control_, "bulk-fail-from:1");
    RawClient setter(port_);
    setter.Send("F 7050000\nf\n");
    WaitForBox();

    RawClient reader(port_);
    const auto asked = Clock::now();
    EXPECT_EQ(reader.Ask("f\n", "7050000\n"), "7050000\n") << "the readout as it stands";
    EXPECT_LT(Clock::now() - asked, 1s);
    const CommandResult opened = Rigctl({"f"});
    EXPECT_EQ(opened.exitCode, 0);
    EXPECT_EQ(opened.output, "7050000\n") << "a new hamlib client opens and reads";
    EXPECT_EQ(setter.Receive(1, 300ms), "") << "its read waits behind its set";

    test::WriteFileAtomically(control_, "none");
    EXPECT_EQ(DismissEveryBox(), 1);
    EXPECT_EQ(setter.Receive(16, 5s), "RPRT -6\n7050000\n");
}

// The state dump says 130 kHz to 30 MHz, and that is what a set takes, whatever the offset.
TEST_F(RigctlOnScreen, ASetTakesTheAdvertisedRangeWhateverTheOffset)
{
    Serving();
    CommandResult low;
    const auto sent = StreamsOf([&] { low = Rigctl({"-vvvvv", "F", "130000"}); }, 1);
    EXPECT_EQ(SetReply(low.errors), "RPRT 0");
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(Texts(sent).back(), TuningText(260, 0)) << "the lowest count of the lowest band";
    EXPECT_EQ(ReadFrequency(), "145000\n");

    CommandResult high;
    StreamsOf([&] { high = Rigctl({"-vvvvv", "F", "30000000"}); }, 1);
    EXPECT_EQ(SetReply(high.errors), "RPRT 0");
    EXPECT_EQ(ReadFrequency(), "29990000\n");

    CommandResult above;
    EXPECT_EQ(Texts(StreamsOf([&] { above = Rigctl({"-vvvvv", "F", "30000001"}); }, 0)),
              std::vector<std::string>{});
    EXPECT_EQ(SetReply(above.errors), "RPRT -1");
    EXPECT_EQ(ReadFrequency(), "29990000\n");
}

TEST_F(RigctlOnScreen, TheClientAfterThirtyTwoThatClosedAndAHalfClosedOneAreServed)
{
    Serving();
    {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 32; ++i) {
            clients.push_back(std::make_unique<RawClient>(port_));
            EXPECT_EQ(clients.back()->Ask("f\n", "6075000\n"), "6075000\n") << i;
        }
    }  // all 32 close, and right then comes one more
    RawClient next(port_);
    EXPECT_EQ(next.Ask("f\n", "6075000\n"), "6075000\n");

    CommandResult oneShot;
    const auto sent = StreamsOf([&] {
        oneShot = RunCommand({"sh", "-c", "printf 'F 7050000\\n' | nc -N 127.0.0.1 " + std::to_string(port_)},
                             ClientEnvironment(), RigctlLimit);
    }, 1);
    EXPECT_EQ(oneShot.exitCode, 0) << oneShot.errors << " (package netcat-openbsd)";
    EXPECT_EQ(oneShot.output, "RPRT 0\n");
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningText(1407)});
}

// Clients that send and leave while a box is open, thousands of them, cost no memory that
// stays: a client beyond the caps is not read, and one that has gone takes its lines along.
TEST_F(RigctlOnScreen, MemoryStaysBoundedWhateverClientsDoWhileABoxIsOpen)
{
    Serving();
    test::WriteFileAtomically(control_, "bulk-fail-from:1");
    RawClient setter(port_);
    setter.Send("F 7050000\n");
    WaitForBox();
    const long before = ResidentKb(program_->Pid());
    ASSERT_GT(before, 0);
    std::string lines;
    for (int i = 0; i < 16; ++i)
        lines += "F 7100000 " + std::string(1000, 'f') + "\n";
    for (int i = 0; i < 5000; ++i) {
        try {
            RawClient client(port_);
            client.Send(lines);
        } catch (const std::runtime_error&) {
            // the listen queue is full for a moment: that client is turned away
        }
    }
    std::this_thread::sleep_for(1s);
    const long after = ResidentKb(program_->Pid());
    EXPECT_LT(after - before, 8 * 1024) << before << " kB before, " << after << " kB after";

    test::WriteFileAtomically(control_, "none");
    EXPECT_EQ(DismissEveryBox(), 1);
    EXPECT_EQ(setter.Receive(8, 5s), "RPRT -6\n");
    EXPECT_EQ(ReadFrequency(), "7100000\n") << "the program still answers";
}

// hamlib clients retry a failed set as it was; the bar already stands at that count.
TEST_F(RigctlOnScreen, ASetRetriedOnceTheAdapterIsBackSendsTheTuning)
{
    Serving();
    test::WriteFileAtomically(control_, "absent");
    auto failed = RigctlMeanwhile({"-vvvvv", "F", "7050000"});
    WaitForBox();
    EXPECT_EQ(DismissEveryBox(), 5);
    ASSERT_EQ(failed.wait_for(RigctlLimit), std::future_status::ready);
    EXPECT_EQ(SetReply(failed.get().errors), "RPRT -6");

    test::WriteFileAtomically(control_, "none");
    CommandResult retry;
    const auto sent = StreamsOf([&] { retry = Rigctl({"-vvvvv", "F", "7050000"}); }, 1);
    EXPECT_EQ(SetReply(retry.errors), "RPRT 0");
    EXPECT_EQ(Texts(sent), std::vector<std::string>{TuningText(1407)});
}

// A termination signal while a set's box is up: the box closes, the set ends, the program
// ends, and the set another client had waiting is never run.
TEST_F(RigctlOnScreen, NoWaitingCommandRunsAfterATerminationSignal)
{
    Serving();
    test::WriteFileAtomically(control_, "bulk-fail-from:1");
    RawClient first(port_);
    first.Send("F 7050000\n");
    WaitForBox();
    RawClient second(port_);
    second.Send("F 7100000\n");
    std::this_thread::sleep_for(300ms);
    program_->Signal(SIGTERM);
    const auto status = program_->WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the program waits for someone to press OK";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(Wire().size(), 2u) << "the start-up tuning and the first set's, nothing of the second";
}

// A client that sends without pause and reads its answers holds up neither another
// client's read nor a termination signal.
TEST_F(RigctlOnScreen, AFloodingClientHoldsUpNeitherAReaderNorATerminationSignal)
{
    Serving();
    std::atomic<bool> stop{false};
    std::atomic<bool> sending{true};
    std::atomic<long long> answered{0};
    RawClient flooder(port_);
    // One thread sends 64 KiB blocks for at most 30 s, the other reads every answer.
    std::thread flood([&] {
        std::string block;
        while (block.size() + 2 <= 64 * 1024)
            block += "f\n";
        const auto deadline = Clock::now() + 30s;
        while (!stop && Clock::now() < deadline)
            flooder.Send(block);
        sending = false;
    });
    std::thread answers([&] {
        while (!stop)
            answered += static_cast<long long>(flooder.Receive(1 << 20, 50ms).size());
    });
    EXPECT_TRUE(WaitUntil("the flood to be answered", [&] { return answered > 1000000; }));
    RawClient reader(port_);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reader.Ask("f\n", "6075000\n"), "6075000\n") << i;
    program_->Signal(SIGTERM);
    const auto status = program_->WaitForExit(10s);
    const bool stillFlooding = sending;
    stop = true;
    flood.join();
    answers.join();
    ASSERT_TRUE(status.has_value()) << "the program waits for the flood to stop";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(stillFlooding) << "it ended only once the flood had stopped";
}

}  // namespace
}  // namespace varnox::e2e
