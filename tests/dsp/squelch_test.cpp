// The squelch as a listener meets it: it opens quickly when a station comes, closes after
// its hold when it goes, never clicks, does not chatter on noise near its level, and its
// 0 .. 1 level means the dBFS it says.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/Demodulator.h"
#include "dsp/Squelch.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

using test::IqBuffer;

constexpr int kRate = 48000;

// The channel as the squelch's level block sees it: noise through the mode's channel
// filter at noiseDbfs, and a tone on the dial at toneDbfs from `from` to `to` seconds.
IqBuffer Channel(Mode mode, double seconds, double noiseDbfs, double toneDbfs = -300, double from = 0, double to = 0)
{
    IqBuffer channel(static_cast<std::size_t>(seconds * kRate));
    test::AddNoise(channel, 1.0, 11);
    Demodulator filter(mode, 0, kRate);
    filter.filter(channel, channel);
    const std::size_t settled = kRate / 50;  // the filter's start left out
    double power = 0;
    for (std::size_t n = settled; n < channel.size(); ++n) power += std::norm(channel[n]);
    const auto scale = static_cast<float>(std::pow(10.0, noiseDbfs / 20) / std::sqrt(power / (channel.size() - settled)));
    for (auto& s : channel) s *= scale;
    const double amplitude = std::pow(10.0, toneDbfs / 20);
    for (std::size_t n = static_cast<std::size_t>(from * kRate); n < static_cast<std::size_t>(to * kRate) && n < channel.size(); ++n)
        channel[n] += std::polar<float>(static_cast<float>(amplitude), test::Phase(mode == Mode::Usb ? 1000 : 0, n, kRate));
    return channel;
}

struct Heard {
    std::vector<float> gain;   // the gate's gain at each sample (its input is 1)
    std::vector<bool> isOpen;  // what IsOpen() read after each 10 ms run
};

// The channel through the level block and a steady 1.0 through the gate, in 10 ms runs.
Heard Hear(Squelch& squelch, const IqBuffer& channel)
{
    Heard heard;
    IqBuffer run(kRate / 100);
    std::vector<float> ones(kRate / 100, 1.0f), out(kRate / 100);
    for (std::size_t i = 0; i + run.size() <= channel.size(); i += run.size()) {
        std::copy_n(channel.begin() + i, run.size(), run.begin());
        squelch.Level().Process(run, run);
        squelch.Gate().Process(ones, out);
        heard.gain.insert(heard.gain.end(), out.begin(), out.end());
        heard.isOpen.push_back(squelch.IsOpen());
    }
    return heard;
}

ListenSettings SquelchAt(float level)
{
    ListenSettings settings;
    settings.squelch.level = level;
    return settings;
}

// The first sample from `from` seconds on whose gain passes the test, in ms after `from`.
template <typename Test>
double MsUntil(const std::vector<float>& gain, double from, Test test)
{
    for (std::size_t n = static_cast<std::size_t>(from * kRate); n < gain.size(); ++n)
        if (test(gain[n])) return 1000.0 * n / kRate - 1000.0 * from;
    return 1e9;
}

int Opens(const std::vector<float>& gain)
{
    int opens = 0;
    for (std::size_t n = 1; n < gain.size(); ++n) opens += gain[n - 1] < 0.5f && gain[n] >= 0.5f;
    return opens;
}

// A station comes up 10, 20 or 40 dB over the level out of noise 20 dB under it, stays a
// second and goes: fully open within 50 ms, held for the hold after it goes, shut soon
// after, and never a step in the gain that a listener would hear as a click.
TEST(Squelch, OpensQuicklyClosesAfterTheHoldAndNeverClicks)
{
    const float level = 0.5f;
    const float threshold = SquelchThresholdDbfs(level);
    for (Mode mode : {Mode::Usb, Mode::Cw}) {
        for (double over : {10.0, 20.0, 40.0}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + " " + std::to_string(over) + " dB over the level");
            Squelch squelch;
            squelch.Configure(SquelchAt(level));
            const auto heard = Hear(squelch, Channel(mode, 3, threshold - 20, threshold + over, 1.0, 2.0));
            EXPECT_EQ(heard.gain[static_cast<std::size_t>(0.9 * kRate)], 0.0f) << "shut before";
            EXPECT_FALSE(heard.isOpen[90]);

            EXPECT_LE(MsUntil(heard.gain, 1.0, [](float g) { return g == 1.0f; }), 50) << "open";
            EXPECT_TRUE(heard.isOpen[110]);
            const double closing = MsUntil(heard.gain, 2.0, [](float g) { return g < 1.0f; });
            EXPECT_GE(closing, 200) << "held";
            EXPECT_LE(MsUntil(heard.gain, 2.0, [](float g) { return g == 0.0f; }), 500) << "and shut";
            EXPECT_FALSE(heard.isOpen.back());

            float step = 0;
            for (std::size_t n = 1; n < heard.gain.size(); ++n) step = std::max(step, std::abs(heard.gain[n] - heard.gain[n - 1]));
            EXPECT_LT(step, 0.01f) << "a ramp of several ms, not a jump";
        }
    }
}

// Noise alone near the level, from 1.5 dB over it to 3 dB under (where it closes), for
// ten seconds after a quiet start: it opens once at most and stays as it is.
TEST(Squelch, NoiseNearTheLevelDoesNotChatter)
{
    const float level = 0.5f;
    const float threshold = SquelchThresholdDbfs(level);
    for (Mode mode : {Mode::Cw, Mode::Usb}) {
        for (double db : {1.5, 0.0, -1.5, -3.0}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + " noise at " + std::to_string(db) + " dB from the level");
            Squelch squelch;
            squelch.Configure(SquelchAt(level));
            Hear(squelch, Channel(mode, 0.5, threshold - 30));
            const auto heard = Hear(squelch, Channel(mode, 10, threshold + db));
            EXPECT_LE(Opens(heard.gain), 1);
            int closes = 0;
            for (std::size_t n = 1; n < heard.gain.size(); ++n) closes += heard.gain[n - 1] >= 0.5f && heard.gain[n] < 0.5f;
            EXPECT_EQ(closes, 0);
        }
    }
}

// The 0 .. 1 a client sends is the dBFS the squelch opens at: a station 2 dB over it is
// let through, one 2 dB under it is not, and the squelch reads the station's level.
TEST(Squelch, LevelMeansTheDbfsItSays)
{
    const struct {
        float level;
        float dbfs;
    } mapping[] = {{1.0f, -20}, {0.5f, -75}, {0.25f, -102.5f}, {0.01f, -128.9f}, {1.5f, -20}};
    for (const auto& m : mapping) EXPECT_NEAR(SquelchThresholdDbfs(m.level), m.dbfs, 1e-3) << m.level;
    for (const float off : {0.0f, -0.5f}) EXPECT_EQ(SquelchThresholdDbfs(off), -INFINITY);

    for (const float level : {0.25f, 0.5f, 0.75f}) {
        const float threshold = SquelchThresholdDbfs(level);
        for (const float db : {2.0f, -2.0f}) {
            SCOPED_TRACE(std::to_string(level) + ", a station at " + std::to_string(db) + " dB from its level");
            Squelch squelch;
            squelch.Configure(SquelchAt(level));
            Hear(squelch, Channel(Mode::Am, 0.5, threshold - 30));
            const auto heard = Hear(squelch, Channel(Mode::Am, 1, threshold - 30, threshold + db, 0, 1));
            EXPECT_EQ(heard.isOpen.back(), db > 0);
            EXPECT_NEAR(squelch.LevelDbfs(), threshold + db, 0.3);
        }
    }
}

// Level 0, the default: the audio is passed bit for bit, even with nothing in the
// channel, and the squelch reads open. Turned off while shut, it opens again.
TEST(Squelch, OffPassesTheAudioAsItIs)
{
    std::vector<float> audio(kRate / 100), out(audio.size());
    for (std::size_t n = 0; n < audio.size(); ++n) audio[n] = std::sin(0.01f * n) * 0.3f + 1e-7f * n;
    IqBuffer silence(audio.size());

    Squelch squelch;
    squelch.Configure(ListenSettings{});
    squelch.Level().Process(silence, silence);
    squelch.Gate().Process(audio, out);
    EXPECT_EQ(out, audio);
    EXPECT_TRUE(squelch.IsOpen());

    squelch.Configure(SquelchAt(0.5f));
    Hear(squelch, Channel(Mode::Am, 0.5, -150));
    EXPECT_FALSE(squelch.IsOpen());
    squelch.Configure(ListenSettings{});
    for (int run = 0; run < 2; ++run) {
        squelch.Level().Process(silence, silence);
        squelch.Gate().Process(audio, out);
    }
    EXPECT_EQ(out, audio);
    EXPECT_TRUE(squelch.IsOpen());
}

}  // namespace
}  // namespace varnox::dsp
