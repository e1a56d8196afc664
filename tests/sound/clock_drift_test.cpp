// Listening from a capture whose clock runs apart from the output's: a stand-in source paced
// 100 or 500 ppm fast or slow against a null sink of the test's own sound server. Nothing
// may be dropped and no silence played; the output's resampling takes up the difference.
//
// ./check runs each case for 2 minutes. At 500 ppm that is 60 ms of drift, three times the
// 20 ms in hand before an underrun and the room before audio is let go: an output that did
// not match the clocks fails within 40 s. At 100 ppm the two minutes show the correction
// settled on the clocks' difference, so that the fill stays put for as long as it runs.
// By hand, for as long as wanted: VARNOX_DRIFT_MINUTES=10 build/tests/sound/clock_drift_test
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "sound/ListenEngine.h"
#include "tests/sound/PacedTone.h"
#include "tests/sound/PulseServer.h"

namespace varnox {
namespace {

double Minutes()
{
    const char* minutes = std::getenv("VARNOX_DRIFT_MINUTES");
    return minutes ? std::atof(minutes) : 2.0;
}

class ClockDrift : public testing::TestWithParam<double> {};

TEST_P(ClockDrift, NothingDroppedAndNoUnderrun)
{
    const double ppm = GetParam();
    test::PulseServer server;
    ASSERT_TRUE(server.Up()) << server.Log();
    // A null sink just made sleeps up to two seconds before it first plays, and audio
    // written meanwhile has no room: a loudspeaker's card, or a program reading the
    // monitor for a while (as here), has it running at once.
    auto ear = OpenPulseIqSource("audio.monitor", 48000, false, "varnox-drift-ear");
    std::string error;
    ASSERT_TRUE(ear->Start(&error)) << error;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ListenEngine engine;
    engine.ApplySettings(SettingsFor(Mode::Am));
    engine.SetDialFromLocalOscillatorHz(15000);
    engine.Start(std::make_unique<test::PacedTone>(48000, ppm), OpenPulseAudioSink("audio", "varnox-drift-test"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::ratio<60>>(Minutes());
    ListenStatus status;
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        status = engine.Status();
        ASSERT_NE(status.state, ListenState::Failed) << status.message;
        // The first at once: it says when it went wrong.
        ASSERT_EQ(status.droppedAudioFrames, 0u);
        ASSERT_EQ(status.underrunFrames, 0u);
    }
    EXPECT_EQ(status.state, ListenState::Running) << status.message;
    EXPECT_EQ(status.lostInputFrames, 0u);
    // Read at one moment: a burst of load moves it for a while by some 15 ppm.
    EXPECT_NEAR(status.outputClockPpm, ppm, 15 + std::abs(ppm) * 0.15) << "the correction found the difference";
}

INSTANTIATE_TEST_SUITE_P(FastAndSlow, ClockDrift, testing::Values(100.0, -100.0, 500.0, -500.0),
                         [](const testing::TestParamInfo<double>& info) {
                             const double ppm = info.param;
                             return std::string(ppm > 0 ? "Fast" : "Slow") + std::to_string(static_cast<int>(std::abs(ppm))) + "ppm";
                         });

}  // namespace
}  // namespace varnox
