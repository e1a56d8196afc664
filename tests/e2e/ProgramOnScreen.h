// The real program on its own X server with the emulated adapter preloaded, worked with
// mouse and keyboard through xdotool; what reached the adapter is read back from the
// emulator's log as decoded streams.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Desktop.h"
#include "Processes.h"
#include "TestSupport.h"
#include "Wire.h"

namespace varnox::e2e {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds WaitLimit = 20s;
inline constexpr std::chrono::milliseconds UploadLimit = 60s;

// A control's place in the window: x, y, width, height.
struct Area {
    int x, y, w, h;
    Point Centre() const { return {x + w / 2, y + h / 2}; }
    // Scroll bars: just inside the arrow buttons at their ends.
    Point LeftArrow() const { return {x + 5, y + h / 2}; }
    Point RightArrow() const { return {x + w - 5, y + h / 2}; }
};

inline constexpr Area UploadRam{160, 8, 105, 25};
inline constexpr Area FreqToEeprom{296, 8, 129, 25};
inline constexpr Area TuningBar{16, 72, 425, 17};
inline constexpr Area Band013To08{16, 144, 73, 25};
inline constexpr Area Band2To10{280, 144, 73, 25};
inline constexpr Area Band4To20{368, 144, 73, 25};
inline constexpr Area Band10To30{368, 192, 73, 25};
inline constexpr Area OffsetBar{128, 192, 169, 17};
inline constexpr Area CrystalTrimBar{128, 224, 169, 17};
inline constexpr Area PreselectorBar{24, 272, 409, 17};
inline constexpr Area In3{136, 312, 33, 25};
inline constexpr Area In8{184, 344, 33, 25};
inline constexpr Area Minus20dB{384, 344, 41, 25};

inline constexpr const char* MainTitle = "^Varnox SDR Tuning$";
inline constexpr const char* ErrorTitle = "^Fehler$";

// Count 1212 in 2...10 MHz: output divider 10, crystal trim 127.
inline const std::string StartTuning = "D2 40 D2 5A 30 | D2 0C 0A | D2 13 7F";
inline constexpr std::size_t TuningSamples = 317;
inline constexpr std::size_t ConverterSamples = 89;
inline constexpr int StartPreselector = 55;
inline const std::string ConverterPrefix = "90 40 ";

// Now on the clock of the emulator's time stamps.
std::uint64_t MonotonicNs();

std::string Hex(int byte);

// A port nobody listens on just now, on the loopback address.
int FreePort();

// How many streams from the first on are complete.
std::size_t ClosedCount(const std::vector<WireStream>& streams);

// The tuning stream of a count in a band (a row of BandTable, 2...10 MHz unless said)
// with a crystal trim, as the core builds it.
std::string TuningText(int count, std::size_t bandRow = 3, int trim = 127);

class ProgramOnScreen : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with the emulated adapter in the given state, or with emulated
    // adapters of these serial numbers, and these arguments. The control file is watched
    // from the start; it does not exist until a test writes it.
    void Launch(const std::string& fault = "none", const std::vector<std::string>& args = {},
                const std::string& serials = "");
    // Launch, then wait for the main window.
    void Launched(const std::string& fault = "none", const std::vector<std::string>& args = {},
                  const std::string& serials = "");
    // Launched with these arguments, serving remote control on a free loopback port, which
    // it returns; tried anew when another program takes the port first.
    int LaunchedServing(const std::vector<std::string>& args = {});
    virtual void WaitForMainWindow();
    bool MainWindowVisible();

    void Click(Point inWindow);
    void Key(const std::string& keys);

    bool WaitUntil(const std::string& what, const std::function<bool()>& done,
                   std::chrono::milliseconds limit = WaitLimit);
    void WaitFor(const std::string& what, const std::function<bool()>& done,
                 std::chrono::milliseconds limit = WaitLimit);

    std::vector<WireStream> Wire();
    // Runs the action and returns every stream it sent.
    std::vector<WireStream> StreamsOf(const std::function<void()>& action, std::size_t atLeast,
                                      std::chrono::milliseconds limit = WaitLimit);
    // The streams from number `from` on. Once at least `atLeast` of them are there, a
    // preselector step marks the end: whatever came before its stream is all there was.
    // Every stream must have the usual session around it.
    std::vector<WireStream> StreamsUpToMark(std::size_t from, std::size_t atLeast,
                                            std::chrono::milliseconds limit = WaitLimit);

    std::vector<WindowId> Boxes();
    WindowId WaitForBox();
    // Presses the box's default button from the keyboard and waits for the box to go.
    void DismissBox(WindowId box);
    // Picks a file in the program's open dialog by typing its name: the dialog shows the
    // working directory, and a name typed there is taken as it is (while a whole path is
    // typed, the dialog selects each folder it passes through and may open one of those).
    void ChooseInDialog(const std::string& name);

    // What the main window shows in that area, pixel by pixel.
    Image Shot(const Area& area);

    void PrintDiagnostics();

    VirtualScreen::Manager manager_ = VirtualScreen::Manager::None;
    std::string screenSize_ = "1024x768x24";
    // Set for the program on top of the test's own choices, e.g. a session bus.
    std::vector<std::pair<std::string, std::string>> programEnv_;
    test::TempDir dir_;
    std::string log_, control_, output_, runtime_, workDir_;
    std::unique_ptr<VirtualScreen> screen_;
    std::unique_ptr<Xdo> xdo_;
    std::unique_ptr<ChildProcess> program_;
    WindowId main_ = 0;
    Point origin_;
};

}  // namespace varnox::e2e
