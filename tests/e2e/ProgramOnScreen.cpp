/*
 * Runs the program on a private X screen with an emulated USB adapter preloaded, works it by mouse
 * and keyboard, and reads from the adapter's log what it sent. SetUp makes the paths, the screen
 * and xdo_; Launch starts the program, and WaitForMainWindow fills in main_ and origin_, which
 * Click, Key and Shot depend on. Waiting is polling in WaitUntil, which also notices that the
 * program has ended. StreamsOf and StreamsUpToMark cut out of the log the part an action caused,
 * with a click of their own as the end mark.
 */
#include "ProgramOnScreen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/support/CoreRig.h"
#include "tuning/BandPlan.h"
#include "tuning/ClockGenerator.h"

namespace varnox::e2e {

using Clock = std::chrono::steady_clock;

std::uint64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // the clock of the emulator's time stamps
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::string Hex(int byte)
{
    // Two digits and the terminator fit because the value is cut to one byte: 300 becomes 44 and
    // gives "2C".
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
    return text;
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname reads the choice back. The port is free again
    // once the socket closes, so another program can take it before ours does; LaunchedServing
    // allows for that.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

std::size_t ClosedCount(const std::vector<WireStream>& streams)
{
    // Counts up to the first open stream, not all closed ones: closed, closed, open, closed gives
    // 2. Streams below the count are therefore finished and can be indexed without gaps.
    std::size_t n = 0;
    while (n < streams.size() && streams[n].closed)
        ++n;
    return n;
}

std::string TuningText(int count, std::size_t bandRow, int trim)
{
    // Works out the expected text by running ApplyTuning on a rig inside the test and decoding its
    // first write. `bandRow` must be a row of BandTable, or at() throws.
    auto rig = test::StartUpRig();
    rig->state.PllCount = count;
    rig->state.OutputDivider = BandTable.at(bandRow).OutputDivider;
    rig->state.BandFactor = BandTable.at(bandRow).BandFactor;
    rig->state.HighBand = BandTable.at(bandRow).HighBand;
    ApplyTuning(rig->state, rig->link, trim);
    return test::TransactionText(test::DecodeI2c(rig->driver.Writes().front(), 0x00));
}

void ProgramOnScreen::SetUp()
{
    log_ = dir_.File("usb.log");
    control_ = dir_.File("fault");
    output_ = dir_.File("program.out");
    // This directory and the work directory are created below, before a launch: the program is
    // started inside workDir_, and a child that cannot enter it exits with 127.
    runtime_ = dir_.File("runtime");
    workDir_ = dir_.File("work");
    ::mkdir(workDir_.c_str(), 0700);
    ::mkdir(runtime_.c_str(), 0700);
    screen_ = std::make_unique<VirtualScreen>(dir_.File("xvfb.out"), manager_, screenSize_);
    xdo_ = std::make_unique<Xdo>(screen_->Display());
}

void ProgramOnScreen::TearDown()
{
    // Has to come before the resets, since it asks the running program's screen for its windows.
    if (HasFailure())
        PrintDiagnostics();
    // The program goes before the screen it draws on, so it is not cut off from its X server while
    // still running.
    program_.reset();
    xdo_.reset();
    screen_.reset();
}

void ProgramOnScreen::Launch(const std::string& fault, const std::vector<std::string>& args,
                             const std::string& serials)
{
    Environment env = Environment::Inherited();
    // Qt's style and scale variables are removed because clicks and captures go by pixel
    // positions, which the settings of whoever runs the test would shift.
    env.Set("DISPLAY", screen_->Display())
        .Unset("XAUTHORITY")
        .Unset("WAYLAND_DISPLAY")
        .Set("QT_QPA_PLATFORM", "xcb")
        .Unset("QT_STYLE_OVERRIDE")
        .Unset("QT_QPA_PLATFORMTHEME")
        .Unset("QT_SCALE_FACTOR")
        .Unset("QT_SCREEN_SCALE_FACTORS")
        .Unset("QT_ENABLE_HIGHDPI_SCALING")
        .Set("XDG_RUNTIME_DIR", runtime_)
        // Settings, schedules and memories of the test's own, never the user's.
        .Set("XDG_CONFIG_HOME", dir_.File("config"))
        .Set("XDG_DATA_HOME", dir_.File("data"))
        .Set("XDG_DATA_DIRS", dir_.File("system-data"))
        // No session bus to find, and none to start.
        .Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.File("no-bus"))
        .Set("LD_PRELOAD", VARNOX_USBEMU_LIBRARY)
        .Set("VARNOX_USBEMU_LOG", log_)
        .Set("VARNOX_USBEMU_FAULT", fault)
        .Set("VARNOX_USBEMU_CONTROL", control_);
    if (!serials.empty())
        env.Set("VARNOX_USBEMU_SERIALS", serials);
    // Applied last, so a derived fixture's values replace those above, as ProgramForScreenReader
    // does with the session bus address.
    for (const auto& [name, value] : programEnv_)
        env.Set(name, value);
    std::vector<std::string> argv{VARNOX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // Started in the test's directory, where the file dialog opens.
    program_ = std::make_unique<ChildProcess>(argv, env, output_, -1, workDir_);
}

void ProgramOnScreen::Launched(const std::string& fault, const std::vector<std::string>& args,
                               const std::string& serials)
{
    Launch(fault, args, serials);
    WaitForMainWindow();
}

int ProgramOnScreen::LaunchedServing(const std::vector<std::string>& args)
{
    // Up to three attempts, each with a new port. Any failure other than exit status 3, or a third
    // one, is passed on to the test.
    for (int attempt = 1;; ++attempt) {
        const int port = FreePort();
        std::vector<std::string> all{"--rigctl", "127.0.0.1:" + std::to_string(port)};
        all.insert(all.end(), args.begin(), args.end());
        Launch("none", all);
        // A program that exits early makes WaitUntil throw. Running has only looked at the exit
        // without reaping it, so WaitForExit can still fetch the status in the handler.
        try {
            WaitForMainWindow();
            return port;
        } catch (const std::runtime_error&) {
            // Exit status 3: another program took the port in between.
            if (attempt < 3 && program_->WaitForExit(std::chrono::milliseconds(0)) == 3)
                continue;
            throw;
        }
    }
}

void ProgramOnScreen::WaitForMainWindow()
{
    WaitFor("the main window", [&] {
        const auto windows = xdo_->VisibleNamed(MainTitle);
        if (!windows.empty())
            main_ = windows.front();
        return !windows.empty();
    });
    // Click adds this to positions inside the window. It is a snapshot, so it holds as long as the
    // window stays where it is.
    origin_ = xdo_->Position(main_);
    xdo_->Focus(main_);
}

bool ProgramOnScreen::MainWindowVisible() { return !xdo_->VisibleNamed(MainTitle).empty(); }

void ProgramOnScreen::Click(Point inWindow) { xdo_->Click({origin_.x + inWindow.x, origin_.y + inWindow.y}); }

void ProgramOnScreen::Key(const std::string& keys)
{
    // A box or dialog may have had the focus since, and keys go to whichever window has it.
    xdo_->Focus(main_);
    xdo_->Key(keys);
}

bool ProgramOnScreen::WaitUntil(const std::string& what, const std::function<bool()>& done,
                                std::chrono::milliseconds limit)
{
    // The condition is tested before anything else, so one that already holds succeeds even with a
    // limit of 0 or after the program has ended. Before a launch program_ is empty and just the
    // deadline ends the wait.
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (program_ && !program_->Running())
            throw std::runtime_error("the program ended while waiting for " + what);
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(15ms);
    }
    return true;
}

void ProgramOnScreen::WaitFor(const std::string& what, const std::function<bool()>& done,
                              std::chrono::milliseconds limit)
{
    if (!WaitUntil(what, done, limit))
        throw std::runtime_error("gave up waiting for " + what + " after " +
                                 std::to_string(limit.count()) + " ms");
}

std::vector<WireStream> ProgramOnScreen::Wire() { return ReadWire(log_); }

std::vector<WireStream> ProgramOnScreen::StreamsOf(const std::function<void()>& action,
                                                   std::size_t atLeast, std::chrono::milliseconds limit)
{
    // Counted before the action, so that streams already finished are not taken for its result.
    const std::size_t from = ClosedCount(Wire());
    action();
    return StreamsUpToMark(from, atLeast, limit);
}

std::vector<WireStream> ProgramOnScreen::StreamsUpToMark(std::size_t from, std::size_t atLeast,
                                                         std::chrono::milliseconds limit)
{
    // The log does not say when an action has sent its last stream. So after the first `atLeast`
    // streams this clicks the preselector one step, whose text is known in advance, and waits for
    // it: what lies between `from` and that mark came from the action. The step remains in effect,
    // and the next call starts from it because it reads the position from the log again.
    std::vector<WireStream> streams;
    if (!WaitUntil("the action's streams", [&] {
            streams = Wire();
            return ClosedCount(streams) >= from + atLeast;
        }, limit)) {
        ADD_FAILURE() << "fewer than " << atLeast << " streams came";
        // Fewer streams than `from` may be there, and an iterator past the end must not be formed.
        from = std::min(from, streams.size());
        return {streams.begin() + static_cast<std::ptrdiff_t>(from), streams.end()};
    }

    // The preselector bar sits where the last converter write put it.
    int preselector = StartPreselector;
    // Later writes overwrite earlier ones, so the last counts. Just texts with exactly two
    // characters after the prefix qualify; "7F" there gives 127.
    for (const WireStream& s : streams)
        if (s.text.starts_with(ConverterPrefix) && s.text.size() == ConverterPrefix.size() + 2)
            preselector = std::stoi(s.text.substr(ConverterPrefix.size()), nullptr, 16);
    // At 255 there is no step up, so the mark goes down instead: from 7F it is 80, from FF it is
    // FE.
    const bool up = preselector < 255;
    const std::string mark = ConverterPrefix + Hex(up ? preselector + 1 : preselector - 1);
    Click(up ? PreselectorBar.RightArrow() : PreselectorBar.LeftArrow());

    std::size_t markAt = 0;
    const bool marked = WaitUntil("the preselector step after the action", [&] {
        streams = Wire();
        // Starts behind the required streams, so that one of them with the same text as the mark
        // is not mistaken for it.
        for (std::size_t i = from + atLeast; i < ClosedCount(streams); ++i)
            if (streams[i].text == mark) {
                markAt = i;
                return true;
            }
        return false;
    });
    if (!marked) {
        ADD_FAILURE() << "no preselector step \"" << mark << "\" after the action";
        // Without a mark, everything finished so far is returned, so the test can still show what
        // came.
        markAt = ClosedCount(streams);
    }
    // The mark itself is left out. markAt is at least `from` on both paths, so the range is valid.
    std::vector<WireStream> sent(streams.begin() + static_cast<std::ptrdiff_t>(from),
                                 streams.begin() + static_cast<std::ptrdiff_t>(markAt));
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].ShapeProblems(), "") << "stream " << i << ": " << sent[i].text;
    return sent;
}

std::vector<WindowId> ProgramOnScreen::Boxes() { return xdo_->VisibleNamed(ErrorTitle); }

WindowId ProgramOnScreen::WaitForBox()
{
    WindowId box = 0;
    WaitFor("an error box", [&] {
        const auto boxes = Boxes();
        if (!boxes.empty())
            box = boxes.front();
        return !boxes.empty();
    });
    return box;
}

void ProgramOnScreen::DismissBox(WindowId box)
{
    xdo_->Focus(box);
    xdo_->Key("Return");
    // Waits for this very window to go, not for there to be none, since another error box may
    // follow it.
    WaitFor("the error box to close", [&] {
        const auto boxes = Boxes();
        return std::find(boxes.begin(), boxes.end(), box) == boxes.end();
    });
}

void ProgramOnScreen::ChooseInDialog(const std::string& name)
{
    WindowId dialog = 0;
    WaitFor("the file dialog", [&] {
        // Takes any visible window of the program that is not the main one, so no other box may be
        // open at this point.
        for (WindowId w : xdo_->VisibleOf(program_->Pid()))
            if (w != main_)
                dialog = w;
        return dialog != 0;
    });
    xdo_->Focus(dialog);
    // Selects what the name field already holds, so that the typed name replaces it.
    xdo_->Key("ctrl+a");
    xdo_->Type(name);
    xdo_->Key("Return");
    WaitFor("the file dialog to take the file", [&] {
        const auto windows = xdo_->VisibleOf(program_->Pid());
        return std::find(windows.begin(), windows.end(), dialog) == windows.end();
    });
}

Image ProgramOnScreen::Shot(const Area& area)
{
    return Capture(screen_->Display(), main_, {area.x, area.y}, area.w, area.h);
}

void ProgramOnScreen::PrintDiagnostics()
{
    std::ifstream out(output_);
    std::printf("--- program output:\n%s", std::string{std::istreambuf_iterator<char>(out), {}}.c_str());
    // GoogleTest calls TearDown even when SetUp failed, so program_ and xdo_ may be empty here.
    if (program_ && program_->Running() && xdo_) {
        try {
            std::printf("--- windows of the program on screen:\n");
            for (WindowId w : xdo_->VisibleOf(program_->Pid())) {
                const Point at = xdo_->Position(w);
                std::printf("%lu \"%s\" at %d,%d\n", w, xdo_->Title(w).c_str(), at.x, at.y);
            }
        } catch (const std::exception& e) {
            std::printf("(%s)\n", e.what());
        }
    }
    try {
        const auto events = test::ReadUsbLog(log_);
        std::printf("--- last adapter events (of %zu):\n", events.size());
        // The comparison keeps the unsigned subtraction from wrapping: 30 events start at 18, 5
        // events start at 0.
        for (std::size_t i = events.size() > 12 ? events.size() - 12 : 0; i < events.size(); ++i)
            std::printf("%s\n", test::BriefLine(events[i]).c_str());
        for (const WireStream& s : ReadWire(log_))
            std::printf("stream: %s\n", s.text.c_str());
    } catch (const std::exception& e) {
        std::printf("--- adapter log unreadable: %s\n", e.what());
    }
}

}  // namespace varnox::e2e
