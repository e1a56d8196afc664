// hamlib's own client (rigctl, "NET rigctl", model 2) against the real program serving
// --rigctl on loopback, on its own X server with the emulated adapter: what the client
// gets, what reaches the adapter, and what the window shows and asks of the user.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ProgramOnScreen.h"
#include "tuning/BandPlan.h"

namespace varnox::e2e {
namespace {

constexpr std::chrono::milliseconds RigctlLimit = 30s;

// Where a tuning shows: the tuning bar with its band edges, and the readout under it.
constexpr Area TuningView{8, 64, 440, 60};

// A port nobody listens on just now, on the loopback address.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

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

class RigctlOnScreen : public ProgramOnScreen {
protected:
    // Launched, serving remote control on a free loopback port.
    void Serving()
    {
        for (int attempt = 1;; ++attempt) {
            port_ = FreePort();
            Launch("none", {"--rigctl", "127.0.0.1:" + std::to_string(port_)});
            try {
                WaitForMainWindow();
                return;
            } catch (const std::runtime_error&) {
                // Exit status 3: another program took the port in between.
                if (attempt < 3 && program_->WaitForExit(0ms) == 3)
                    continue;
                throw;
            }
        }
    }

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

}  // namespace
}  // namespace varnox::e2e
