// A real decoder judges the whole listening path: a busy FT8 cycle made by WSJT-X's ft8sim,
// put on the upper sideband of a receiver whose I and Q paths differ, beside a strong AM
// broadcast on its mirror; played into a sound server of the test's own, listened to by the
// real program in USB, recorded from its output's monitor and decoded by jt9. With the
// mirror correction on, jt9 reads all that it reads from ft8sim's own audio; without it,
// the broadcast's mirror takes messages away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Ft8Hearing.h"
#include "MirroredBand.h"
#include "ProgramWithSound.h"
#include "dsp/Blocks.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Wsjtx.h"

namespace varnox::e2e {
namespace {

// A busy band: four strong signals towards the segment's edges, six weak ones in the middle,
// where the broadcast's mirror is strongest. jt9 reads them all from ft8sim's own audio
// (its threshold is about -20 dB). DT at most 0.5 s, for Ft8SignalPower.
const std::vector<test::Ft8Message> BusyBand = {
    {"CQ K1ABC FN42", 450, 0.0, 0},        {"W9XYZ K1ABC -11", 680, 0.1, 0},
    {"K1ABC W9XYZ R-09", 2320, 0.2, 0},    {"CQ DL1AB JO62", 2540, 0.0, 0},
    {"G4ABC DL1AB RR73", 960, 0.3, -13},   {"CQ JA1XYZ PM95", 1180, 0.1, -15},
    {"VK2AB JA1XYZ 73", 1400, 0.2, -14},   {"CQ PY2ABC GG66", 1610, 0.0, -15},
    {"EA3XYZ PY2ABC R+02", 1830, 0.4, -13}, {"CQ ZS6ABC KG33", 2050, 0.1, -15},
};

constexpr int AudioRate = dsp::ListenChain::kAudioRate;
constexpr std::size_t Cycle = test::kFt8CycleSamples;
constexpr const char* Minus = "\xE2\x88\x92";  // as the window writes a negative number

class DecodingOnScreen : public ProgramWithSound {
protected:
    // The messages jt9 reads from ft8sim's cycle itself: what the program must give back.
    std::set<std::string> Reference()
    {
        cycle_ = test::Ft8Cycle(folder_.Path(), BusyBand);
        const std::set<std::string> reference = test::Jt9Decode(folder_.Path(), cycle_);
        for (const test::Ft8Message& m : BusyBand)
            EXPECT_EQ(reference.count(m.text), 1u) << "jt9 did not read \"" << m.text << "\" from ft8sim's own audio";
        return reference;
    }

    // The cycle as I/Q, looping, into a sink at 48 kHz (the program captures at that rate,
    // so the server resamples nothing), and the program listening to it in USB at the start
    // dial with the mirror correction as given, through the settings file it reads at start.
    void ListenWithMirror(const std::string& mirror)
    {
        ASSERT_TRUE(sound_->Pactl("load-module module-null-sink sink_name=iq48 format=float32le rate=48000 channels=2"));
        ASSERT_TRUE(sound_->Pactl("set-default-source iq48.monitor"));
        player_ = std::make_unique<test::IqPlayer>("iq48", MirroredBandRate, MirroredBand(cycle_));
        ASSERT_TRUE(player_->Playing());
        const std::filesystem::path settings = dir_.File("config") + "/VarnoxSDR/VarnoxSDR.conf";
        std::filesystem::create_directories(settings.parent_path());
        // As FT8 is listened to: the AGC off, a fixed gain, and a passband as wide as jt9
        // searches (300 to 4300 Hz). jt9 reads its noise floor off the spectrum up to
        // 4 kHz, and the edge of SSB's 2.4 kHz there makes it read the middle signals a
        // few dB weaker than they are.
        std::ofstream(settings) << "[Listen]\nmode=USB\npassband=4000\nagc=false\ngain=20\nmirror=" << mirror << "\n";
        Launched("none", {"--listen"});
        ASSERT_TRUE(WaitUntil("listening at 48000 samples a second",
                              [&] { return Tree().contains("Listening at 48000 samples a second."); }, 40s));
    }

    // What a screen reader reads of a label that starts so; empty while there is none.
    std::string Label(const std::string& start)
    {
        for (const auto& [name, node] : Tree())
            if (name.starts_with(start)) return name;
        return {};
    }

    // The correction's own reading of the mirror's rejection, in dB; 0 before it has one.
    int MirrorRejectionDb()
    {
        const std::string reading = Label(std::string("Mirror ") + Minus);
        return reading.empty() ? 0 : std::atoi(reading.c_str() + std::string("Mirror ").size() + std::string(Minus).size());
    }

    struct Heard {
        std::set<std::string> messages;
        std::string lostBefore, lostAfter;  // what the window counted around the recording
    };

    // What jt9 reads in the program's audio. The recording starts wherever the loop is, so
    // it lasts two cycles, which hold one whole cycle from its start; CycleStart finds that
    // start and the cycle from there goes to jt9, as a 15 s slot of WSJT-X's would.
    Heard Hear()
    {
        Heard heard;
        // At the start the output lets audio go (as it keeps its delay down while its stream
        // to the server gets going): the recording begins once the window's count has held
        // still for a second.
        WaitUntil("the losses at the start to be over", [&] {
            const std::string before = Label("Lost: ");
            std::this_thread::sleep_for(1s);
            heard.lostBefore = Label("Lost: ");
            return !before.empty() && before == heard.lostBefore;
        });
        const std::vector<float> audio = Record("audio.monitor", 2 * Cycle * (AudioRate / test::kFt8Rate));
        // A machine too busy for the program shows as losses here, which Report tells.
        // Recording again would not help: such a machine loses a little in every stretch
        // (a few hundred samples when every core is taken), and FT8 rides over that much.
        heard.lostAfter = Label("Lost: ");
        heard.messages = Jt9Hears(folder_.Path(), audio, cycle_);
        return heard;
    }

    void Report(const char* mirror, const std::set<std::string>& reference, const Heard& heard, int rejectionDb)
    {
        std::cout << "jt9 read " << reference.size() << " messages from ft8sim's audio and " << heard.messages.size()
                  << " through the program with the mirror correction " << mirror;
        if (rejectionDb > 0) std::cout << " (its reading: " << rejectionDb << " dB)";
        std::cout << "; the window's count: \"" << heard.lostBefore << "\" before the recording, \"" << heard.lostAfter
                  << "\" after" << (heard.lostAfter == heard.lostBefore ? "" : " (losses during the recording)") << "\n";
        RecordProperty(std::string("decoded_mirror_") + mirror, static_cast<int>(heard.messages.size()));
        RecordProperty("decoded_reference", static_cast<int>(reference.size()));
    }

    test::ScratchDir folder_{"varnox_decode"};
    std::vector<float> cycle_;
};

bool HaveWsjtx() { return test::HaveProgram("ft8sim") && test::HaveProgram("jt9"); }

// The correction learns the receiver's error from the broadcast itself; its own reading
// of the rejection is cautious (about 54 dB after 5 s on this band, where the broadcast's
// carrier is already 60 dB and more down), and 50 dB leaves the mirror far below the noise.
TEST_F(DecodingOnScreen, WithTheMirrorCorrectedJt9ReadsEveryMessageFt8simsAudioHolds)
{
    if (!HaveWsjtx()) GTEST_SKIP() << "ft8sim and jt9 are not installed (Debian's wsjtx package)";
    const std::set<std::string> reference = Reference();
    ListenWithMirror("automatic");
    int rejectionDb = 0;
    EXPECT_TRUE(WaitUntil("the mirror correction to converge", [&] { return (rejectionDb = MirrorRejectionDb()) >= 50; }, 30s))
        << "the correction's reading: " << rejectionDb << " dB";
    const Heard heard = Hear();
    Report("automatic", reference, heard, rejectionDb);
    EXPECT_EQ(heard.messages, reference) << "no message lost, and none that ft8sim did not send";
}

// The same band with the correction off: the broadcast's mirror, 20 dB down and still
// stronger than the FT8 signals, takes messages from jt9. What makes the difference above is
// the correction.
TEST_F(DecodingOnScreen, WithoutTheMirrorCorrectionTheBroadcastsMirrorTakesMessagesAway)
{
    if (!HaveWsjtx()) GTEST_SKIP() << "ft8sim and jt9 are not installed (Debian's wsjtx package)";
    const std::set<std::string> reference = Reference();
    ListenWithMirror("off");
    const Heard heard = Hear();
    Report("off", reference, heard, 0);
    EXPECT_LT(heard.messages.size(), reference.size());
}

}  // namespace
}  // namespace varnox::e2e
