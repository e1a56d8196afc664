// Two receivers of the real program in one passband, each with its own rigctl port: a
// broadcast in AM on the first, to the speakers, and FT8 made by WSJT-X's ft8sim in USB on
// the second, to its own device "VarnoxSDR audio 2", decoded by jt9 from that device's
// monitor; hamlib's rigctl on each port moves that receiver alone.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Ft8Hearing.h"
#include "MirroredBand.h"
#include "ProgramWithSound.h"
#include "tests/dsp/Synth.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Wsjtx.h"

namespace varnox::e2e {
namespace {

constexpr int AudioRate = dsp::ListenChain::kAudioRate;
// The local oscillator stands at 6060 kHz as the program starts (the dial at 6075 kHz): the
// broadcast there, 1 kHz on it, and FT8 in USB 10 kHz below the oscillator, at 6050 kHz.
constexpr int BroadcastHz = 15000;
constexpr int Ft8DialHz = -10000;
const std::vector<test::Ft8Message> Messages = {
    {"CQ K1ABC FN42", 800, 0.0, -10},
    {"W9XYZ K1ABC -11", 1400, 0.1, -12},
    {"CQ DL1AB JO62", 2100, 0.2, -8},
};

// One FT8 cycle of I/Q at 48 kHz, looping: the cycle on USB at its dial, the broadcast
// (every frequency a whole number of cycles in 15 s), a little noise.
test::IqBuffer Band(const std::vector<float>& cycle)
{
    const std::vector<std::complex<double>> ft8 = OnTheUpperSideband(cycle, Ft8DialHz);
    double power = 0;
    for (const auto& s : ft8) power += std::norm(s);
    const double scale = 0.05 / std::sqrt(power / static_cast<double>(ft8.size()));
    test::IqBuffer iq(ft8.size());
    for (std::size_t i = 0; i < iq.size(); ++i) iq[i] = std::complex<float>(ft8[i] * scale);
    test::AddAm(iq, MirroredBandRate, BroadcastHz, 0.1, 1000, 0.5);
    test::AddNoise(iq, 0.0005);
    return iq;
}

// Whether 1 kHz stands 20 dB out of half a second of a monitor.
bool HearsTheBroadcast(const std::string& monitor)
{
    const test::AudioSpectrum spectrum = test::AnalyseAudio(Record(monitor, AudioRate / 2), 0);
    return spectrum.At(1000) - spectrum.StrongestApartFrom(1000, 50, 100) > 20;
}

class ReceiversOnScreen : public ProgramWithSound {
protected:
    CommandResult Rigctl(int port, const std::vector<std::string>& command)
    {
        std::vector<std::string> argv{"rigctl", "-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
        argv.insert(argv.end(), command.begin(), command.end());
        const CommandResult run = RunCommand(argv, Environment::Inherited(), 30s);
        if (run.timedOut || run.exitCode == 127)
            ADD_FAILURE() << "rigctl did not run to its end (package libhamlib-utils)";
        return run;
    }
    std::string Dial(int port) { return Rigctl(port, {"f"}).output; }
    double Strength(int port) { return std::atof(Rigctl(port, {"l", "STRENGTH"}).output.c_str()); }

    bool Listed(const std::string& sink)
    {
        return RunCommand({"pactl", "list", "short", "sinks"}, Environment::Inherited(), 10s).output.find(sink + "\t") !=
               std::string::npos;
    }

    test::ScratchDir folder_{"varnox_receivers"};
};

TEST_F(ReceiversOnScreen, AmOnTheFirstFt8OnTheSecondEachTunedOnItsOwnPort)
{
    if (!test::HaveProgram("ft8sim") || !test::HaveProgram("jt9"))
        GTEST_SKIP() << "ft8sim and jt9 are not installed (Debian's wsjtx package)";
    const std::vector<float> cycle = test::Ft8Cycle(folder_.Path(), Messages);
    const std::set<std::string> reference = test::Jt9Decode(folder_.Path(), cycle);
    for (const test::Ft8Message& m : Messages)
        ASSERT_EQ(reference.count(m.text), 1u) << "jt9 did not read \"" << m.text << "\" from ft8sim's own audio";

    // An earlier run chose receiver 2's own device; receiver 1 listens in AM.
    const std::filesystem::path settings = dir_.File("config") + "/VarnoxSDR/VarnoxSDR.conf";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << "[Listen]\nmode=AM\nprogramOutputs\\receiver2=own\n";
    player_ = std::make_unique<test::IqPlayer>("iq", MirroredBandRate, Band(cycle));
    ASSERT_TRUE(player_->Playing());
    const int second = FreePort();
    const int first = LaunchedServing({"--listen", "--rigctl", "127.0.0.1:" + std::to_string(second)});
    ASSERT_TRUE(WaitUntil("the broadcast heard", [&] { return HearsTheBroadcast("audio.monitor"); }, 40s));

    // A frequency on receiver 2's port brings it in there; it listens as the first does
    // until told otherwise, and its device is made for it.
    EXPECT_EQ(Rigctl(second, {"F", "6050000"}).exitCode, 0);
    EXPECT_EQ(Rigctl(second, {"M", "USB", "4000"}).exitCode, 0);
    EXPECT_EQ(Rigctl(second, {"m"}).output, "USB\n4000\n");
    EXPECT_EQ(Dial(second), "6050000\n");
    EXPECT_EQ(Dial(first), "6075000\n");
    ASSERT_TRUE(WaitUntil("VarnoxSDR audio 2 made", [&] { return Listed("varnoxsdr_audio_2"); }, 20s));
    ASSERT_TRUE(WaitUntil("the broadcast heard again", [&] { return HearsTheBroadcast("audio.monitor"); }, 20s));

    // Two cycles from the device's monitor hold one whole cycle, which jt9 reads.
    const std::vector<float> audio = Record("varnoxsdr_audio_2.monitor", 2 * test::kFt8CycleSamples * (AudioRate / test::kFt8Rate));
    const std::set<std::string> heard = Jt9Hears(folder_.Path(), audio, cycle);
    RecordProperty("decoded_receiver_2", static_cast<int>(heard.size()));
    for (const test::Ft8Message& m : Messages)
        EXPECT_EQ(heard.count(m.text), 1u) << "\"" << m.text << "\" not read through receiver 2";
    EXPECT_TRUE(HearsTheBroadcast("audio.monitor")) << "the speakers keep the broadcast meanwhile";

    // Each port moves its own receiver, and the other's dial and reading stay.
    const double firstStrength = Strength(first);
    EXPECT_EQ(Rigctl(second, {"F", "6051000"}).exitCode, 0);
    EXPECT_EQ(Dial(second), "6051000\n");
    EXPECT_EQ(Dial(first), "6075000\n");
    EXPECT_NEAR(Strength(first), firstStrength, 3);
    EXPECT_TRUE(HearsTheBroadcast("audio.monitor"));
    EXPECT_EQ(Rigctl(first, {"F", "6075500"}).exitCode, 0);
    EXPECT_EQ(Dial(first), "6075500\n");
    EXPECT_EQ(Dial(second), "6051000\n");
}

}  // namespace
}  // namespace varnox::e2e
