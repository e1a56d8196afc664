// The real program on a private X server, worked with mouse and keyboard as a user would,
// with the emulated adapter preloaded below libftdi1. What counts is what reached the
// adapter, read back from the emulator's log, plus which windows are up when.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <signal.h>
#include <sys/stat.h>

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

#include "ProgramOnScreen.h"

namespace varnox::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(std::uint64_t earlierNs, std::uint64_t laterNs)
{
    return (static_cast<double>(laterNs) - static_cast<double>(earlierNs)) / 1e6;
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

// The window offers window managers and task bars its icon in each size of the desktop
// entry's pictures, pixel for pixel as drawn (0xAARRGGBB, not premultiplied), and no other.
TEST_F(ProgramOnScreen, TheWindowsIconIsThePicturesOfTheDesktopEntry)
{
    Launched();
    const std::vector<std::uint32_t> property = CardinalProperty(screen_->Display(), main_, "_NET_WM_ICON");
    std::vector<std::uint32_t> expected;
    for (const char* file : {"varnoxsdr-64.png", "varnoxsdr-256.png"}) {
        const QImage picture = QImage(QStringLiteral(VARNOX_ICONS_DIR "/") + QString::fromLatin1(file))
                                   .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(picture.isNull()) << file;
        expected.push_back(static_cast<std::uint32_t>(picture.width()));
        expected.push_back(static_cast<std::uint32_t>(picture.height()));
        for (int y = 0; y < picture.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            expected.insert(expected.end(), row, row + picture.width());
        }
    }
    ASSERT_EQ(property.size(), expected.size()) << "two pictures, 64 and 256 pixels wide";
    EXPECT_TRUE(property == expected);
}

// The libraries mapped into the program now, one path per line.
std::string MappedFiles(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return {std::istreambuf_iterator<char>(maps), {}};
}

// A start that neither listens nor serves loads none of what listening or the server
// needs; the Listen window, asked for, brings its module and the sound libraries along.
TEST_F(ProgramOnScreen, WhatListeningAndTheServerNeedIsLoadedOnlyWhenAskedFor)
{
    // No sound server for this program: the client library would otherwise start one.
    programEnv_.emplace_back("PULSE_SERVER", "unix:" + dir_.File("no-sound-server"));
    Launched();
    const std::vector<std::string> onDemand{"varnox_listen.so", "libpulse", "libliquid", "libfftw3",
                                            "varnox_rigctl.so", "libQt6Network"};
    const std::string atStart = MappedFiles(program_->Pid());
    for (const std::string& library : onDemand)
        EXPECT_EQ(atStart.find(library), std::string::npos) << library << " is loaded at start";

    Key("ctrl+l");
    WaitFor("the Listen window's module", [&] {
        return MappedFiles(program_->Pid()).find("varnox_listen.so") != std::string::npos;
    });
    const std::string listening = MappedFiles(program_->Pid());
    for (const char* library : {"libpulse", "libliquid", "libfftw3"})
        EXPECT_NE(listening.find(library), std::string::npos) << library;
    WaitFor("the Listen window", [&] { return xdo_->VisibleOf(program_->Pid()).size() >= 2; });
    EXPECT_EQ(Wire().size(), 1u) << "opening the window sends nothing";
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
        ChooseInDialog("image.bin");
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

    void WriteImage(const std::string& name)
    {
        std::ofstream file(workDir_ + "/" + name, std::ios::binary);
        for (int i = 0; i < 256; ++i)
            file.put(static_cast<char>(i));
    }
};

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

// A logout or `systemctl stop` while nobody is at the screen: the start-up boxes (no
// adapter) close as if OK were pressed, and the program ends without a key pressed.
TEST_F(ProgramOnDesktop, ATerminationSignalClosesTheStartUpBoxesAndEnds)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Launch("absent");
        WaitForBox();
        const auto signalled = Clock::now();
        program_->Signal(sig);
        const auto status = program_->WaitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "the program waits for someone to press OK";
        EXPECT_EQ(*status, 0);
        EXPECT_LT(Clock::now() - signalled, 5s);
        std::remove(log_.c_str());
    }
}

// The same during a failing upload: every page is still tried, its boxes pass unseen.
TEST_F(ProgramOnDesktop, ATerminationSignalClosesAnUploadsBoxesAndEndsOnceEveryPageWasTried)
{
    WriteImage("image.bin");
    Launched();
    test::WriteFileAtomically(control_, "bulk-fail-from:1");
    Click(UploadRam.Centre());
    ChooseInDialog("image.bin");
    WaitForBox();
    program_->Signal(SIGTERM);
    const auto status = program_->WaitForExit(UploadLimit);
    ASSERT_TRUE(status.has_value()) << "the program waits for someone to press OK";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(Wire().size(), 17u) << "the start-up tuning and all 16 pages";
}

// In the open-file dialog, the signal is a cancel: nothing is uploaded.
TEST_F(ProgramOnDesktop, ATerminationSignalCancelsTheFileDialog)
{
    WriteImage("image.bin");
    Launched();
    Click(UploadRam.Centre());
    WaitFor("the file dialog", [&] {
        const auto windows = xdo_->VisibleOf(program_->Pid());
        return std::any_of(windows.begin(), windows.end(), [&](WindowId w) { return w != main_; });
    });
    std::this_thread::sleep_for(500ms);
    program_->Signal(SIGTERM);
    const auto status = program_->WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "the dialog still waits";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(Wire().size(), 1u) << "only the start-up tuning";
}

// A name that does not exist, typed into the dialog and taken with Enter: the dialog opens
// its own "File not found." box. Each signal closes that box and the dialog too.
TEST_F(ProgramOnDesktop, ATerminationSignalClosesTheFileDialogsOwnWarning)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Launched();
        Click(UploadRam.Centre());
        WindowId dialog = 0;
        WaitFor("the file dialog", [&] {
            for (WindowId w : xdo_->VisibleOf(program_->Pid()))
                if (w != main_)
                    dialog = w;
            return dialog != 0;
        });
        xdo_->Focus(dialog);
        xdo_->Key("ctrl+a");
        xdo_->Type("no-such-image.bin");
        xdo_->Key("Return");
        WaitFor("the dialog's warning", [&] { return xdo_->VisibleOf(program_->Pid()).size() >= 3; });
        const auto signalled = Clock::now();
        program_->Signal(sig);
        const auto status = program_->WaitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "the warning waits for someone to press OK";
        EXPECT_EQ(*status, 0);
        EXPECT_LT(Clock::now() - signalled, 5s);
        EXPECT_EQ(Wire().size(), 1u) << "only the start-up tuning";
        std::remove(log_.c_str());
    }
}

}  // namespace
}  // namespace varnox::e2e
