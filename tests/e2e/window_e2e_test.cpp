// The real program on a private X server, worked with mouse and keyboard as a user would,
// with the emulated adapter preloaded below libftdi1. What counts is what reached the
// adapter, read back from the emulator's log, plus which windows are up when.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "Processes.h"
#include "TestSupport.h"
#include "Wire.h"
#include "tests/support/CoreRig.h"
#include "tuning/ClockGenerator.h"

namespace varnox::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds WaitLimit = 20s;
constexpr std::chrono::milliseconds UploadLimit = 60s;

// A control's place in the window: x, y, width, height.
struct Area {
    int x, y, w, h;
    Point Centre() const { return {x + w / 2, y + h / 2}; }
    // Scroll bars: just inside the arrow buttons at their ends.
    Point LeftArrow() const { return {x + 5, y + h / 2}; }
    Point RightArrow() const { return {x + w - 5, y + h / 2}; }
};

constexpr Area UploadRam{160, 8, 105, 25};
constexpr Area FreqToEeprom{296, 8, 129, 25};
constexpr Area TuningBar{16, 72, 425, 17};
constexpr Area Band2To10{280, 144, 73, 25};
constexpr Area Band4To20{368, 144, 73, 25};
constexpr Area Band10To30{368, 192, 73, 25};
constexpr Area OffsetBar{128, 192, 169, 17};
constexpr Area CrystalTrimBar{128, 224, 169, 17};
constexpr Area PreselectorBar{24, 272, 409, 17};
constexpr Area In3{136, 312, 33, 25};
constexpr Area In8{184, 344, 33, 25};
constexpr Area Minus20dB{384, 344, 41, 25};

constexpr const char* MainTitle = "^Varnox SDR Tuning$";
constexpr const char* ErrorTitle = "^Fehler$";

// Count 1212 in 2...10 MHz: output divider 10, crystal trim 127.
const std::string StartTuning = "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F";
constexpr std::size_t TuningSamples = 317;
constexpr std::size_t ConverterSamples = 89;
constexpr int StartPreselector = 55;
const std::string ConverterPrefix = "90 40 ";

std::uint64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // the clock of the emulator's time stamps
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

double MsBetween(std::uint64_t earlierNs, std::uint64_t laterNs)
{
    return (static_cast<double>(laterNs) - static_cast<double>(earlierNs)) / 1e6;
}

std::string Hex(int byte)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte & 0xFF);
    return text;
}

std::vector<std::size_t> SampleCounts(const std::vector<WireStream>& streams)
{
    std::vector<std::size_t> counts;
    for (const WireStream& s : streams)
        counts.push_back(s.samples.size());
    return counts;
}

// Bits 2-7 that every sample of the stream carries; -1 if they change within it.
int StaticBits(const WireStream& s)
{
    return s.decode.staticBits ? *s.decode.staticBits : -1;
}

std::size_t ClosedCount(const std::vector<WireStream>& streams)
{
    std::size_t n = 0;
    while (n < streams.size() && streams[n].closed)
        ++n;
    return n;
}

class ProgramOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = dir_.File("usb.log");
        control_ = dir_.File("fault");
        output_ = dir_.File("program.out");
        runtime_ = dir_.File("runtime");
        workDir_ = dir_.File("work");
        ::mkdir(workDir_.c_str(), 0700);
        ::mkdir(runtime_.c_str(), 0700);
        screen_ = std::make_unique<VirtualScreen>(dir_.File("xvfb.out"), manager_);
        xdo_ = std::make_unique<Xdo>(screen_->Display());
    }

    void TearDown() override
    {
        if (HasFailure())
            PrintDiagnostics();
        program_.reset();
        xdo_.reset();
        screen_.reset();
    }

    // Starts the program with the emulated adapter in the given state, or with emulated
    // adapters of these serial numbers, and these arguments. The control file is watched
    // from the start; it does not exist until a test writes it.
    void Launch(const std::string& fault = "none", const std::vector<std::string>& args = {},
                const std::string& serials = "")
    {
        Environment env = Environment::Inherited();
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
            // No session bus to find, and none to start.
            .Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir_.File("no-bus"))
            .Set("LD_PRELOAD", VARNOX_USBEMU_LIBRARY)
            .Set("VARNOX_USBEMU_LOG", log_)
            .Set("VARNOX_USBEMU_FAULT", fault)
            .Set("VARNOX_USBEMU_CONTROL", control_);
        if (!serials.empty())
            env.Set("VARNOX_USBEMU_SERIALS", serials);
        std::vector<std::string> argv{VARNOX_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        // Started in the test's directory, where the file dialog opens.
        program_ = std::make_unique<ChildProcess>(argv, env, output_, -1, workDir_);
    }

    // Launch, then wait for the main window.
    void Launched(const std::string& fault = "none", const std::vector<std::string>& args = {},
                  const std::string& serials = "")
    {
        Launch(fault, args, serials);
        WaitForMainWindow();
    }

    virtual void WaitForMainWindow()
    {
        WaitFor("the main window", [&] {
            const auto windows = xdo_->VisibleNamed(MainTitle);
            if (!windows.empty())
                main_ = windows.front();
            return !windows.empty();
        });
        origin_ = xdo_->Position(main_);
        xdo_->Focus(main_);
    }

    bool MainWindowVisible() { return !xdo_->VisibleNamed(MainTitle).empty(); }

    void Click(Point inWindow) { xdo_->Click({origin_.x + inWindow.x, origin_.y + inWindow.y}); }

    void Key(const std::string& keys)
    {
        xdo_->Focus(main_);
        xdo_->Key(keys);
    }

    bool WaitUntil(const std::string& what, const std::function<bool()>& done,
                   std::chrono::milliseconds limit = WaitLimit)
    {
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

    void WaitFor(const std::string& what, const std::function<bool()>& done,
                 std::chrono::milliseconds limit = WaitLimit)
    {
        if (!WaitUntil(what, done, limit))
            throw std::runtime_error("gave up waiting for " + what + " after " +
                                     std::to_string(limit.count()) + " ms");
    }

    std::vector<WireStream> Wire() { return ReadWire(log_); }

    // Runs the action and returns every stream it sent.
    std::vector<WireStream> StreamsOf(const std::function<void()>& action, std::size_t atLeast,
                                      std::chrono::milliseconds limit = WaitLimit)
    {
        const std::size_t from = ClosedCount(Wire());
        action();
        return StreamsUpToMark(from, atLeast, limit);
    }

    // The streams from number `from` on. Once at least `atLeast` of them are there, a
    // preselector step marks the end: whatever came before its stream is all there was.
    // Every stream must have the usual session around it.
    std::vector<WireStream> StreamsUpToMark(std::size_t from, std::size_t atLeast,
                                            std::chrono::milliseconds limit = WaitLimit)
    {
        std::vector<WireStream> streams;
        if (!WaitUntil("the action's streams", [&] {
                streams = Wire();
                return ClosedCount(streams) >= from + atLeast;
            }, limit)) {
            ADD_FAILURE() << "fewer than " << atLeast << " streams came";
            from = std::min(from, streams.size());
            return {streams.begin() + static_cast<std::ptrdiff_t>(from), streams.end()};
        }

        // The preselector bar sits where the last converter write put it.
        int preselector = StartPreselector;
        for (const WireStream& s : streams)
            if (s.text.starts_with(ConverterPrefix) && s.text.size() == ConverterPrefix.size() + 2)
                preselector = std::stoi(s.text.substr(ConverterPrefix.size()), nullptr, 16);
        const bool up = preselector < 255;
        const std::string mark = ConverterPrefix + Hex(up ? preselector + 1 : preselector - 1);
        Click(up ? PreselectorBar.RightArrow() : PreselectorBar.LeftArrow());

        std::size_t markAt = 0;
        const bool marked = WaitUntil("the preselector step after the action", [&] {
            streams = Wire();
            for (std::size_t i = from + atLeast; i < ClosedCount(streams); ++i)
                if (streams[i].text == mark) {
                    markAt = i;
                    return true;
                }
            return false;
        });
        if (!marked) {
            ADD_FAILURE() << "no preselector step \"" << mark << "\" after the action";
            markAt = ClosedCount(streams);
        }
        std::vector<WireStream> sent(streams.begin() + static_cast<std::ptrdiff_t>(from),
                                     streams.begin() + static_cast<std::ptrdiff_t>(markAt));
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].ShapeProblems(), "") << "stream " << i << ": " << sent[i].text;
        return sent;
    }

    std::vector<WindowId> Boxes() { return xdo_->VisibleNamed(ErrorTitle); }

    WindowId WaitForBox()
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

    // Presses the box's default button from the keyboard and waits for the box to go.
    void DismissBox(WindowId box)
    {
        xdo_->Focus(box);
        xdo_->Key("Return");
        WaitFor("the error box to close", [&] {
            const auto boxes = Boxes();
            return std::find(boxes.begin(), boxes.end(), box) == boxes.end();
        });
    }

    void PrintDiagnostics()
    {
        std::ifstream out(output_);
        std::printf("--- program output:\n%s", std::string{std::istreambuf_iterator<char>(out), {}}.c_str());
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
            for (std::size_t i = events.size() > 12 ? events.size() - 12 : 0; i < events.size(); ++i)
                std::printf("%s\n", test::BriefLine(events[i]).c_str());
            for (const WireStream& s : ReadWire(log_))
                std::printf("stream: %s\n", s.text.c_str());
        } catch (const std::exception& e) {
            std::printf("--- adapter log unreadable: %s\n", e.what());
        }
    }

    VirtualScreen::Manager manager_ = VirtualScreen::Manager::None;
    test::TempDir dir_;
    std::string log_, control_, output_, runtime_, workDir_;
    std::unique_ptr<VirtualScreen> screen_;
    std::unique_ptr<Xdo> xdo_;
    std::unique_ptr<ChildProcess> program_;
    WindowId main_ = 0;
    Point origin_;
};

TEST_F(ProgramOnScreen, StartUpTunesOnceBeforeTheWindowAppears)
{
    Launched();
    // The window is up, so the start-up tuning must already be complete on the wire.
    const auto atShow = Wire();
    ASSERT_EQ(atShow.size(), 1u);
    EXPECT_TRUE(atShow[0].closed);

    const auto sent = StreamsUpToMark(0, 1);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{StartTuning});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].samples.size(), TuningSamples);
    EXPECT_EQ(StaticBits(sent[0]), 0x00) << "input 1, no attenuation";
    EXPECT_TRUE(sent[0].decode.violations.empty());
}

// Two adapters on the computer, the receiver's second: every stream, at start-up and after
// a click, goes to the one chosen by serial number; the first is only ever looked at. The
// start frequency picks the band, the count and the readout.
TEST_F(ProgramOnScreen, ChosenAdapterTakesEveryStreamFromTheStartFrequencyOn)
{
    Launched("none", {"--adapter", "FTB6SPL3", "--frequency", "25000000"}, "VXEMU001,FTB6SPL3");
    const auto start = StreamsUpToMark(0, 1);
    EXPECT_EQ(Texts(start), std::vector<std::string>{"D2 40 D1 EF 97 | D2 0C 04 | D2 13 7F"});
    const auto clicked = StreamsOf([&] { Click(In3.Centre()); }, 1);
    EXPECT_EQ(Texts(clicked), std::vector<std::string>{"D2 40 D1 EF 97 | D2 0C 04 | D2 13 7F"});
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(StaticBits(clicked[0]), 0x08) << "input 3";

    const auto all = Wire();
    EXPECT_GE(all.size(), 4u) << "start-up, mark, click, mark";
    for (const WireStream& s : all)
        EXPECT_EQ(s.serial, "FTB6SPL3") << s.text;
}

TEST_F(ProgramOnScreen, WithoutAChoiceTheFirstAdapterTakesTheStreams)
{
    Launched("none", {}, "VXEMU001,FTB6SPL3");
    const auto sent = StreamsUpToMark(0, 1);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{StartTuning});
    for (const WireStream& s : Wire())
        EXPECT_EQ(s.serial, "VXEMU001") << s.text;
}

// Never another adapter instead: the five reports of a missing adapter, and nothing sent.
TEST_F(ProgramOnScreen, AChosenAdapterThatIsMissingIsReportedAndNoOtherIsUsed)
{
    Launch("none", {"--adapter", "NOTHERE1"}, "VXEMU001,FTB6SPL3");
    int boxes = 0;
    WaitFor("the start-up's boxes, then the window", [&] {
        const auto open = Boxes();
        if (open.empty())
            return MainWindowVisible();
        ++boxes;
        DismissBox(open.front());
        return false;
    }, 60s);
    EXPECT_EQ(boxes, 5);
    WaitForMainWindow();

    Click(In3.Centre());
    boxes = 0;
    WaitFor("the click's five boxes", [&] {
        if (const auto open = Boxes(); !open.empty()) {
            ++boxes;
            DismissBox(open.front());
        }
        return boxes == 5;
    }, 60s);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Boxes().empty()) << "more than five boxes for one stream";
    EXPECT_TRUE(Wire().empty()) << "a stream reached an adapter";
    // The serial numbers were read at each open, and that is all that touched the adapters.
    for (const test::UsbEvent& e : test::ReadUsbLog(log_)) {
        EXPECT_TRUE(e.kind == test::UsbEventKind::Open || e.kind == test::UsbEventKind::Close)
            << test::BriefLine(e);
    }
}

TEST_F(ProgramOnScreen, WithoutAdapterEveryFailedCallIsReportedBeforeTheWindowAppears)
{
    Launch("absent");
    // Open, bit mode, sample rate, write and close each fail and each shows a box; the
    // window may only come once the last box has been answered.
    int boxes = 0;
    WaitFor("the error boxes and then the main window", [&] {
        const auto open = Boxes();
        const bool mainUp = MainWindowVisible();
        if (open.empty())
            return mainUp;
        EXPECT_FALSE(mainUp) << "the main window is up while error box " << boxes + 1 << " is";
        EXPECT_EQ(open.size(), 1u) << "error boxes come one at a time";
        ++boxes;
        DismissBox(open.front());
        return false;
    }, 60s);
    EXPECT_EQ(boxes, 5);
    EXPECT_TRUE(Wire().empty()) << "nothing can have been sent without an adapter";
}

TEST_F(ProgramOnScreen, FailedWritesAreReportedOnceAndTheNextActionSendsTheWholeState)
{
    test::WriteFileAtomically(control_, "bulk-fail-from:1");
    Launch();

    // One box for each stream whose write fails, up while that write has just failed.
    const auto expectReportedWrite = [&](std::size_t streamCount, const char* what) {
        const auto streams = Wire();
        ASSERT_EQ(streams.size(), streamCount) << what;
        for (std::size_t i = 0; i + 1 < streams.size(); ++i)
            EXPECT_TRUE(streams[i].closed && streams[i].FailedBulkWrites() == 1) << what << ", stream " << i;
        const WireStream& last = streams.back();
        EXPECT_FALSE(last.closed) << what << ": the box belongs to the write, before the close";
        EXPECT_EQ(last.events.back().kind, test::UsbEventKind::Bulk) << what;
        EXPECT_FALSE(last.events.back().ok()) << what;
    };
    const auto dismissAndClose = [&](WindowId box, std::size_t streamCount) {
        DismissBox(box);
        bool anotherBox = false;
        WaitFor("the failed stream to close", [&] {
            anotherBox = !Boxes().empty();
            return anotherBox || ClosedCount(Wire()) == streamCount;
        });
        if (anotherBox)
            throw std::runtime_error("a second box came for one failed write");
    };

    // The start-up tuning: its box comes before the window.
    const WindowId first = WaitForBox();
    EXPECT_FALSE(MainWindowVisible());
    expectReportedWrite(1, "start-up");
    dismissAndClose(first, 1);
    WaitForMainWindow();

    // A band change and an input change, both lost on the way.
    const std::pair<Area, const char*> lost[] = {{Band4To20, "4...20 MHz"}, {In8, "In8"}};
    std::size_t streamCount = 1;
    for (const auto& [area, what] : lost) {
        Click(area.Centre());
        const WindowId box = WaitForBox();
        expectReportedWrite(++streamCount, what);
        dismissAndClose(box, streamCount);
    }

    // With the adapter working again, the next action carries everything chosen so far.
    test::WriteFileAtomically(control_, "none");
    const auto sent = StreamsOf([&] { Click(In3.Centre()); }, 1);
    EXPECT_EQ(Texts(sent), std::vector<std::string>{"D2 40 D2 5A 30 | D2 0C 05 | D2 13 7F"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(StaticBits(sent[0]), 0x08) << "input 3";
}

TEST_F(ProgramOnScreen, StartBandTracksThePreselectorOtherBandsOnlyTune)
{
    Launched();
    const auto start = StreamsOf([&] { Click(Band2To10.Centre()); }, 2);
    EXPECT_EQ(Texts(start), (std::vector<std::string>{StartTuning, "90 40 4D"}));
    EXPECT_EQ(SampleCounts(start), (std::vector<std::size_t>{TuningSamples, ConverterSamples}));

    const auto other = StreamsOf([&] { Click(Band4To20.Centre()); }, 1);
    EXPECT_EQ(Texts(other), std::vector<std::string>{"D2 40 D2 5A 30 | D2 0C 05 | D2 13 7F"});
}

TEST_F(ProgramOnScreen, BandChangeThatMovesTheTuningPositionTunesTwice)
{
    Launched();
    // One line step up (count 1213), then End: count 2000, the top of 2...10 MHz.
    const auto tuned = StreamsOf([&] {
        Click(TuningBar.RightArrow());
        Key("End");
    }, 2);
    EXPECT_EQ(Texts(tuned), (std::vector<std::string>{"D2 40 D2 5A B0 | D2 0C 0A | D2 13 7F",
                                                      "D2 40 D3 E4 30 | D2 0C 0A | D2 13 7F"}));

    // 2000 is past the top of 10...30 MHz: the band is tuned at the old count, then the
    // position moves into the range and tunes again.
    const auto high = StreamsOf([&] { Click(Band10To30.Centre()); }, 2);
    EXPECT_EQ(Texts(high), (std::vector<std::string>{"D2 40 D3 E4 17 | D2 0C 04 | D2 13 7F",
                                                     "D2 40 D2 54 17 | D2 0C 04 | D2 13 7F"}));
}

TEST_F(ProgramOnScreen, InputAndAttenuatorRideOnEverySampleOfATuning)
{
    Launched();
    const struct {
        Area button;
        int bits;
        const char* what;
    } steps[] = {{In8, 0x1C, "In8"}, {Minus20dB, 0x5C, "In8 and -20 dB"}};
    for (const auto& step : steps) {
        const auto sent = StreamsOf([&] { Click(step.button.Centre()); }, 1);
        EXPECT_EQ(Texts(sent), std::vector<std::string>{StartTuning}) << step.what;
        ASSERT_EQ(sent.size(), 1u) << step.what;
        EXPECT_EQ(StaticBits(sent[0]), step.bits) << step.what;
        EXPECT_TRUE(sent[0].decode.violations.empty()) << step.what;
    }
}

TEST_F(ProgramOnScreen, ScrollBarStepsForPreselectorCrystalTrimAndOffset)
{
    Launched();
    const auto preselector = StreamsOf([&] { Click(PreselectorBar.LeftArrow()); }, 1);
    EXPECT_EQ(Texts(preselector), std::vector<std::string>{"90 40 36"});
    EXPECT_EQ(SampleCounts(preselector), std::vector<std::size_t>{ConverterSamples});

    // A click on the arrow, then the arrow key on the bar the click focused.
    const auto trim = StreamsOf([&] {
        Click(CrystalTrimBar.RightArrow());
        Key("Right");
    }, 2);
    EXPECT_EQ(Texts(trim), (std::vector<std::string>{"D2 40 D2 5A 30 | D2 0C 0A | D2 13 80",
                                                     "D2 40 D2 5A 30 | D2 0C 0A | D2 13 81"}));

    // The offset only moves the readout.
    EXPECT_EQ(Texts(StreamsOf([&] { Click(OffsetBar.RightArrow()); }, 0)), std::vector<std::string>{});
}

TEST_F(ProgramOnScreen, FreqToEepromWritesThreeCellsAroundTheWriteCycle)
{
    Launched();
    std::uint64_t clickNs = 0;
    const auto sent = StreamsOf([&] {
        clickNs = MonotonicNs();
        Click(FreqToEeprom.Centre());
    }, 3);
    EXPECT_EQ(Texts(sent), (std::vector<std::string>{"D0 40 D2 5A 30", "D0 0C 0A", "D0 13 7F"}));
    ASSERT_EQ(sent.size(), 3u);
    // 100 ms before the first write, 100 + 10 ms between the first and the second.
    EXPECT_GE(MsBetween(clickNs, sent[0].OpenNs()), 95.0);
    EXPECT_GE(MsBetween(sent[0].FirstBulkNs(), sent[1].FirstBulkNs()), 105.0);
}

TEST_F(ProgramOnScreen, RamImageChosenInTheFileDialogGoesOutPageByPage)
{
    std::vector<std::uint8_t> image(256);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 37 + 11);
    {
        std::ofstream file(workDir_ + "/image.bin", std::ios::binary);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    Launched();
    const auto sent = StreamsOf([&] {
        Click(UploadRam.Centre());
        WindowId dialog = 0;
        WaitFor("the file dialog", [&] {
            for (WindowId w : xdo_->VisibleOf(program_->Pid()))
                if (w != main_)
                    dialog = w;
            return dialog != 0;
        });
        // The dialog shows the working directory. A name typed there is taken as it is;
        // while a whole path is typed, the dialog also selects each folder the path passes
        // through, and may open one of those instead of the file.
        xdo_->Focus(dialog);
        xdo_->Key("ctrl+a");
        xdo_->Type("image.bin");
        xdo_->Key("Return");
        WaitFor("the file dialog to take the file", [&] {
            const auto windows = xdo_->VisibleOf(program_->Pid());
            return std::find(windows.begin(), windows.end(), dialog) == windows.end();
        });
    }, 16, UploadLimit);

    std::vector<std::string> pages;
    for (int page = 0; page < 16; ++page) {
        std::string text = "D2 ";
        text += Hex(page * 16);
        for (int i = 0; i < 16; ++i) {
            text += ' ';
            text += Hex(image[static_cast<std::size_t>(page * 16 + i)]);
        }
        pages.push_back(text);
    }
    EXPECT_EQ(Texts(sent), pages);
    EXPECT_EQ(SampleCounts(sent), std::vector<std::size_t>(16, 494));
    // The chip stores a page for 200 ms before it takes the next.
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(MsBetween(sent[i - 1].CloseNs(), sent[i].OpenNs()), 195.0) << "before page " << i;
}

// The same program on a desktop with a window manager: frames, title bars, activation and
// close requests as a user has them.
class ProgramOnDesktop : public ProgramOnScreen {
protected:
    ProgramOnDesktop() { manager_ = VirtualScreen::Manager::Openbox; }

    // The window manager frames the window first, then the program moves the frame to its
    // designed place: clicks go where the window ends up.
    void WaitForMainWindow() override
    {
        ProgramOnScreen::WaitForMainWindow();
        FrameExtents frame;
        const bool placed = WaitUntil("the frame at its designed place", [&] {
            try {
                frame = xdo_->Frame(main_);
            } catch (const std::runtime_error&) {
                return false;  // not framed yet
            }
            origin_ = xdo_->Position(main_);
            return frame.top > 0 && origin_.x == 202 + frame.left && origin_.y == 149 + frame.top;
        });
        if (!placed)
            throw std::runtime_error("the window is at " + std::to_string(origin_.x) + "," +
                                     std::to_string(origin_.y) + " inside a frame of " +
                                     std::to_string(frame.left) + "/" + std::to_string(frame.top) +
                                     ", not where it was designed");
        xdo_->Focus(main_);
    }

    // Dismisses boxes as they come until none has come for a while; how many there were.
    // The first may take its time on a busy machine.
    int DismissEveryBox(bool expectOne = true, std::chrono::milliseconds quiet = 1500ms)
    {
        int boxes = 0;
        for (;;) {
            WindowId box = 0;
            if (!WaitUntil("another error box", [&] {
                    const auto open = Boxes();
                    if (!open.empty())
                        box = open.front();
                    return box != 0;
                }, boxes == 0 && expectOne ? WaitLimit : quiet))
                return boxes;
            EXPECT_EQ(Boxes().size(), 1u) << "boxes come one at a time";
            DismissBox(box);
            ++boxes;
        }
    }

    // The user presses there, holds the button for `hold` and lets go.
    void Hold(Point inWindow, std::chrono::milliseconds hold)
    {
        xdo_->Press({origin_.x + inWindow.x, origin_.y + inWindow.y});
        std::this_thread::sleep_for(hold);
        xdo_->Release();
    }

    // Picks a file in the real open dialog by typing its name.
    void ChooseInDialog(const std::string& name)
    {
        WindowId dialog = 0;
        WaitFor("the file dialog", [&] {
            for (WindowId w : xdo_->VisibleOf(program_->Pid()))
                if (w != main_)
                    dialog = w;
            return dialog != 0;
        });
        xdo_->Focus(dialog);
        xdo_->Key("ctrl+a");
        xdo_->Type(name);
        xdo_->Key("Return");
        WaitFor("the file dialog to take the file", [&] {
            const auto windows = xdo_->VisibleOf(program_->Pid());
            return std::find(windows.begin(), windows.end(), dialog) == windows.end();
        });
    }

    void WriteImage(const std::string& name)
    {
        std::ofstream file(workDir_ + "/" + name, std::ios::binary);
        for (int i = 0; i < 256; ++i)
            file.put(static_cast<char>(i));
    }
};

// The tuning stream of a count in the 2...10 MHz band with a crystal trim.
std::string TuningText(int count, int trim = 127)
{
    auto rig = test::StartUpRig();
    rig->state.PllCount = count;
    ApplyTuning(rig->state, rig->link, trim);
    return test::TransactionText(test::DecodeI2c(rig->driver.Writes().front(), 0x00));
}

// A press whose first step fails: the boxes of that one step, and not a step more, however
// long the button is held and the boxes stay up. The step taken shows in the next action.
TEST_F(ProgramOnDesktop, APressWithoutAdapterStepsOnceWhateverTheBoxes)
{
    struct Case {
        const char* what;
        Point at;
        Point back;  // a press that undoes the step
    };
    const Case cases[] = {
        {"tuning arrow", TuningBar.RightArrow(), TuningBar.LeftArrow()},
        {"tuning trough", {TuningBar.x + TuningBar.w - 25, TuningBar.y + 8}, TuningBar.LeftArrow()},
        {"crystal trim arrow", CrystalTrimBar.RightArrow(), CrystalTrimBar.LeftArrow()},
    };
    Launched();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFileAtomically(control_, "absent");
        Hold(c.at, 300ms);
        EXPECT_EQ(DismissEveryBox(), 5) << "open, bit mode, rate, write and close of one stream";
        test::WriteFileAtomically(control_, "none");
        // Stepping back sends the start tuning: the press moved the position by exactly one.
        const auto sent = StreamsOf([&] { Click(c.back); }, 1);
        EXPECT_EQ(Texts(sent), std::vector<std::string>{StartTuning});
    }
}

TEST_F(ProgramOnDesktop, AHeldArrowRepeatsOneTuningPerStep)
{
    Launched();
    const std::size_t from = ClosedCount(Wire());
    Hold(TuningBar.RightArrow(), 1000ms);
    std::this_thread::sleep_for(500ms);
    const auto streams = Wire();
    ASSERT_EQ(ClosedCount(streams), streams.size());
    const std::vector<WireStream> sent(streams.begin() + static_cast<std::ptrdiff_t>(from), streams.end());
    ASSERT_GT(sent.size(), 3u) << "held for a second, the arrow repeats";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].text, TuningText(1213 + static_cast<int>(i))) << "step " << i;
        EXPECT_EQ(sent[i].ShapeProblems(), "");
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Wire().size(), streams.size()) << "nothing after the release";
}

TEST_F(ProgramOnDesktop, TheErrorBoxIsCentredWithItsFrame)
{
    Launched();
    test::WriteFileAtomically(control_, "absent");
    Click(In3.Centre());
    const WindowId box = WaitForBox();
    std::this_thread::sleep_for(200ms);  // framed and placed
    const Point at = xdo_->Position(box);
    const FrameExtents frame = xdo_->Frame(box);
    const int centreX = at.x - frame.left + (frame.left + xdo_->Width(box) + frame.right) / 2;
    const int centreY = at.y - frame.top + (frame.top + xdo_->Height(box) + frame.bottom) / 2;
    EXPECT_GT(frame.top, 0) << "framed by the window manager";
    EXPECT_NEAR(centreX, 512, 2);
    EXPECT_NEAR(centreY, 384, 2);
    test::WriteFileAtomically(control_, "none");
    EXPECT_EQ(DismissEveryBox(), 5);
}

// A logout or Ctrl+C in the middle of an upload: every page still goes out, then the program
// ends as if its window had been closed.
TEST_F(ProgramOnDesktop, ATerminationSignalLetsTheUploadFinishThenEnds)
{
    WriteImage("image.bin");
    Launched();
    const std::size_t from = ClosedCount(Wire());
    Click(UploadRam.Centre());
    ChooseInDialog("image.bin");
    std::this_thread::sleep_for(1000ms);
    program_->Signal(SIGTERM);
    const auto status = program_->WaitForExit(UploadLimit);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0);
    const auto streams = Wire();
    EXPECT_EQ(streams.size() - from, 16u) << "every page of the image";
    EXPECT_EQ(ClosedCount(streams), streams.size());
}

TEST_F(ProgramOnDesktop, ATerminationSignalWhileIdleEndsAtOnce)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Launched();
        program_->Signal(sig);
        const auto status = program_->WaitForExit(5s);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(Wire().size(), 1u) << "nothing is sent at the end";
        std::remove(log_.c_str());
    }
}

// A named pipe with no writer would block a plain open for good.
TEST_F(ProgramOnDesktop, APipeChosenAsImageGivesOneBoxAndTheWindowAnswers)
{
    ASSERT_EQ(::mkfifo((workDir_ + "/pipe.bin").c_str(), 0600), 0);
    Launched();
    const std::size_t from = ClosedCount(Wire());
    Click(UploadRam.Centre());
    ChooseInDialog("pipe.bin");
    const WindowId box = WaitForBox();
    DismissBox(box);
    EXPECT_EQ(DismissEveryBox(false), 0) << "one box";
    EXPECT_EQ(Wire().size(), from) << "nothing sent";
    const auto sent = StreamsOf([&] { Click(In3.Centre()); }, 1);
    EXPECT_EQ(sent.size(), 1u) << "the window still answers";
}

// Closing the window while an action's boxes are up is carried out once they are done.
TEST_F(ProgramOnDesktop, ACloseRequestDuringAnUploadsBoxesClosesAfterTheLast)
{
    WriteImage("image.bin");
    Launched();
    test::WriteFileAtomically(control_, "bulk-fail-from:1");
    Click(UploadRam.Centre());
    ChooseInDialog("image.bin");
    const WindowId first = WaitForBox();
    xdo_->RequestClose(main_);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(MainWindowVisible()) << "nothing is cut short";
    // Box after box until the program ends by itself.
    int boxes = 0;
    WindowId box = first;
    const auto deadline = Clock::now() + UploadLimit;
    while (box != 0 && Clock::now() < deadline) {
        xdo_->Focus(box);
        xdo_->Key("Return");
        ++boxes;
        const WindowId dismissed = box;
        box = 0;
        while (box == 0 && program_->Running() && Clock::now() < deadline) {
            const auto open = Boxes();
            if (!open.empty() && open.front() != dismissed)
                box = open.front();
            std::this_thread::sleep_for(15ms);
        }
    }
    EXPECT_EQ(boxes, 16) << "one failed write a page";
    const auto status = program_->WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the window stayed open";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(Wire().size(), 17u) << "the start-up tuning and all 16 pages";
}

}  // namespace
}  // namespace varnox::e2e
