// The real program's command line in a plain terminal: no display, the emulated adapters
// preloaded. Exit statuses, what goes to standard output and error, and that nothing but
// the listing's look at the adapters reaches them.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"
#include "TestSupport.h"
#include "Wire.h"

namespace varnox::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto RunLimit = 20s;
const std::string Serials = "VXEMU001,FTB6SPL3";

class ProgramInATerminal : public ::testing::Test {
protected:
    // No display of any kind, and Qt told to use X11: a QApplication would abort.
    Environment Terminal(const std::string& fault = "none")
    {
        Environment env = Environment::Inherited();
        env.Unset("DISPLAY")
            .Unset("WAYLAND_DISPLAY")
            .Unset("XDG_SESSION_TYPE")
            .Unset("XAUTHORITY")
            .Set("QT_QPA_PLATFORM", "xcb")
            .Set("XDG_RUNTIME_DIR", dir_.File(""))
            .Set("LD_PRELOAD", VARNOX_USBEMU_LIBRARY)
            .Set("VARNOX_USBEMU_LOG", log_)
            .Set("VARNOX_USBEMU_SERIALS", Serials)
            .Set("VARNOX_USBEMU_FAULT", fault);
        return env;
    }

    CommandResult Run(const std::vector<std::string>& args, const Environment& env)
    {
        std::vector<std::string> argv{VARNOX_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCommand(argv, env, RunLimit);
    }

    std::vector<test::UsbEvent> AdapterEvents() { return test::ReadUsbLog(log_); }

    test::TempDir dir_;
    std::string log_ = dir_.File("usb.log");
};

TEST_F(ProgramInATerminal, OptionsThatPrintAndLeave)
{
    struct Case {
        std::vector<std::string> args;
        const char* fault;
        int status;
        std::string out;  // all of standard output, or its first line when ending in "..."
        std::string err;  // a part of standard error ("" = nothing at all)
    };
    const Case cases[] = {
        {{"--help"}, "none", 0, "Usage: VarnoxSDR [options]\n...", ""},
        {{"-h", "--frequency", "x"}, "none", 0, "Usage: VarnoxSDR [options]\n...", ""},
        {{"--version"}, "none", 0, "VarnoxSDR " VARNOX_VERSION "\n", ""},
        {{"--list-adapters"}, "none", 0,
         "0  VXEMU001  \"FT232R USB UART\"  bus 1 port 2\n"
         "1  FTB6SPL3  \"FT232R USB UART\"  bus 1 port 3\n", ""},
        {{"--list-adapters"}, "absent", 1, "No FTDI adapter found.\n", ""},
        {{"--bogus"}, "none", 2, "", "VarnoxSDR: Unknown option 'bogus'.\nUsage: VarnoxSDR [options]\n"},
        {{"--adapter"}, "none", 2, "", "'--adapter'"},
        {{"--frequency", "7.05e6"}, "none", 2, "", "--frequency '7.05e6'"},
        {{"--frequency", "50000000"}, "none", 2, "", "--frequency 50000000: outside the receiver's range"},
        {{"--rigctl", "localhost:4532"}, "none", 2, "", "--rigctl 'localhost:4532'"},
        {{"--rigctl", "224.0.0.1:4536"}, "none", 2, "", "224.0.0.1 is a multicast or broadcast address"},
        {{"--rigctl", "255.255.255.255:4537"}, "none", 2, "", "255.255.255.255 is a multicast or broadcast address"},
        {{"--rigctl", "[::ffff:127.0.0.1]:4535"}, "none", 2, "", "write it as IPv4: 127.0.0.1:4535."},
        {{"surplus"}, "none", 2, "", "'surplus'"},
        // Past the command line the window needs a display, and says so in one line.
        {{}, "none", 1, "", "VarnoxSDR: no display to show the window on (DISPLAY is not set); "},
        {{"--adapter", "FTB6SPL3", "--frequency", "7050000"}, "none", 1, "", "DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE("VarnoxSDR" + line + " (adapters " + c.fault + ")");
        std::remove(log_.c_str());
        const CommandResult result = Run(c.args, Terminal(c.fault));
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, c.status) << result.errors;
        if (c.out.ends_with("...")) {
            EXPECT_TRUE(result.output.starts_with(c.out.substr(0, c.out.size() - 3))) << result.output;
        } else {
            EXPECT_EQ(result.output, c.out);
        }
        if (c.err.empty()) {
            EXPECT_EQ(result.errors, "");
        } else {
            EXPECT_NE(result.errors.find(c.err), std::string::npos) << result.errors;
        }
        if (c.status == 1 && !c.err.empty()) {
            EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << "one line";
        }

        // Only the listing looks at the adapters, and it only reads their serial numbers.
        const auto events = AdapterEvents();
        for (const test::UsbEvent& e : events) {
            EXPECT_TRUE(e.kind == test::UsbEventKind::Open || e.kind == test::UsbEventKind::Close)
                << test::BriefLine(e);
        }
        if (c.args.empty() || c.args[0] != "--list-adapters") {
            EXPECT_TRUE(events.empty()) << events.size() << " adapter events";
        }
    }
}

// A remote-control address that cannot be had ends the program before it sends anything or
// shows a window: one line that names the address and why.
TEST_F(ProgramInATerminal, ARemoteControlAddressThatCannotBeBoundEndsAtOnce)
{
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof loopback;
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&loopback), &length), 0);
    const std::string port = std::to_string(ntohs(loopback.sin_port));

    struct Case { std::string endpoint; std::string why; };
    const Case cases[] = {
        {port, "cannot serve remote control on 127.0.0.1 port " + port + ": "},
        {"127.0.0.1:" + port, "in use"},
        {"192.0.2.1:4532", "cannot serve remote control on 192.0.2.1 port 4532: "},  // not ours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        std::remove(log_.c_str());
        const CommandResult result = Run({"-platform", "offscreen", "--rigctl", c.endpoint}, Terminal());
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.errors.find(c.why), std::string::npos) << result.errors;
        EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
        EXPECT_TRUE(AdapterEvents().empty()) << "nothing may reach the adapter";
    }
    ::close(taken);
}

TEST_F(ProgramInATerminal, ADisplayThatDoesNotAnswerIsNamed)
{
    // A display number with no server behind it.
    int number = 917;
    struct stat ignored{};
    while (::stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &ignored) == 0)
        ++number;
    // Appended, not "literal" + string: GCC 12 misreads the latter in a Release build.
    std::string display = ":";
    display += std::to_string(number);
    Environment env = Terminal();
    env.Set("DISPLAY", display);
    const CommandResult result = Run({}, env);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, "VarnoxSDR: cannot open the display \"" + display +
                                 "\" (no X server answers there, or it refused the connection); "
                                 "start VarnoxSDR from a desktop session, or set DISPLAY to a "
                                 "running X server (for example DISPLAY=:0).\n");
    EXPECT_TRUE(AdapterEvents().empty());
}

// Qt's own -platform still works without a display: the tests' offscreen window comes up
// and the start-up tuning goes out as ever.
TEST_F(ProgramInATerminal, QtsOwnPlatformOptionStillWorks)
{
    ChildProcess program({VARNOX_PROGRAM, "-platform", "offscreen", "--adapter", "FTB6SPL3"},
                         Terminal(), dir_.File("program.out"));
    std::vector<WireStream> streams;
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    while ((streams = ReadWire(log_)).empty() || !streams[0].closed) {
        ASSERT_TRUE(program.Running()) << test::ReadFile(dir_.File("program.out"));
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no start-up tuning";
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(streams[0].text, "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F");
    EXPECT_EQ(streams[0].serial, "FTB6SPL3");
    EXPECT_TRUE(program.Running());
    program.Stop();
}

}  // namespace
}  // namespace varnox::e2e
