// The AGC on synthetic channels: 40 dB steps up and down at each speed (attack, hang,
// recovery), the hang across the gaps between words, no pumping on AM, and off as the
// manual gain and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/AgcBlock.h"
#include "dsp/Demodulator.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

using test::IqBuffer;

constexpr int kRate = 48000;
constexpr std::size_t kBlock = kRate / 100;

ListenSettings Settings(Mode mode, AgcSpeed speed, bool agc = true, float manualDb = 0)
{
    ListenSettings s;
    s.mode = mode;
    s.agc = agc;
    s.manualGainDb = manualDb;
    s.agcTiming.speed = speed;
    return s;
}

// The channel through the AGC in 10 ms blocks; the gain it shows after each block.
struct Output {
    IqBuffer out;
    std::vector<float> gainDb;
};

Output Through(AgcBlock& agc, const IqBuffer& in)
{
    Output run{IqBuffer(in.size()), {}};
    for (std::size_t i = 0; i < in.size(); i += kBlock) {
        const std::size_t n = std::min(kBlock, in.size() - i);
        EXPECT_EQ(agc.Process({in.data() + i, n}, {run.out.data() + i, n}), n);
        run.gainDb.push_back(agc.GainDb());
    }
    return run;
}

double Db(std::complex<float> s) { return 20 * std::log10(std::abs(s)); }

// The first sample from `from` on whose level passes `db` (downwards if falling).
double SecondsUntil(const IqBuffer& out, std::size_t from, double db, bool falling)
{
    for (std::size_t n = from; n < out.size(); ++n)
        if (falling ? Db(out[n]) <= db : Db(out[n]) >= db) return static_cast<double>(n - from) / kRate;
    return 1e9;
}

// A steady tone 40 dB up for 1.5 s, then back down for 4 s. The level before and after is
// the AGC's settled one (it starts at the gain that level needs); every measure is of the
// output's level in dB against that.
TEST(Agc, StepsOf40DbUpAndDownAtEachSpeed)
{
    const struct {
        Mode mode;
        AgcSpeed speed;
        double attack, hang, decay;  // seconds
    } cases[] = {
        {Mode::Usb, AgcSpeed::Fast, 0.002, 0.2, 0.1},
        {Mode::Usb, AgcSpeed::Medium, 0.002, 0.3, 0.4},
        {Mode::Lsb, AgcSpeed::Slow, 0.002, 0.5, 1.0},
        {Mode::Cw, AgcSpeed::Medium, 0.002, 0.3, 0.4},
        {Mode::Am, AgcSpeed::Fast, 0.002, 0, 0.1},
        {Mode::Am, AgcSpeed::Medium, 0.002, 0, 0.4},
        {Mode::Sam, AgcSpeed::Slow, 0.002, 0, 1.0},
    };
    const double low = 1e-3, high = 0.1;
    const std::size_t up = kRate, down = up + kRate * 3 / 2;
    IqBuffer iq(down + 4 * kRate);
    for (std::size_t n = 0; n < iq.size(); ++n)
        iq[n] = std::polar<float>(static_cast<float>(n >= up && n < down ? high : low), test::Phase(1000, n, kRate));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ModeName(c.mode)) + " speed " + std::to_string(static_cast<int>(c.speed)));
        AgcBlock agc(kRate);
        agc.Configure(Settings(c.mode, c.speed, false, 60));
        agc.Configure(Settings(c.mode, c.speed, true, 60));  // on, from the gain the low level needs
        const IqBuffer out = Through(agc, iq).out;
        EXPECT_NEAR(Db(out[up - 1]), 0, 0.5) << "a steady signal at an amplitude of 1, as before";
        EXPECT_NEAR(Db(out[down - 1]), 0, 0.5);

        // Up: 40 dB too loud at first, for no longer than the attack.
        if (c.hang > 0) {
            EXPECT_NEAR(SecondsUntil(out, up, 40 / M_E, true), c.attack, 0.3 * c.attack);
        } else {
            // AM: the peaks are caught at once, the carrier once it is measured.
            EXPECT_LT(SecondsUntil(out, up, 9, true), 5 * c.attack);
            EXPECT_LT(SecondsUntil(out, up, 1, true), 0.1);
        }
        // Down: the gain hangs (SSB, CW; on AM it waits for the carrier's fall to be
        // measured), then comes back up, to within 1/e of the 40 dB after the decay time.
        const double moves = SecondsUntil(out, down, -39, false);
        const double recovered = SecondsUntil(out, down, -40 / M_E, false);
        if (c.hang > 0) {
            EXPECT_NEAR(moves, c.hang, 0.3 * c.hang) << "hangs";
        } else {
            EXPECT_LT(moves, 0.1);
        }
        EXPECT_NEAR(recovered - moves, c.decay, 0.3 * c.decay) << "recovers";
    }
}

// Speech-like bursts (two tones, the envelope falling to nothing 1200 times a second),
// 150 ms on and 150 ms off with the noise 40 dB down between: the gain holds through the
// gaps at each speed, and each burst starts at the level the last ended.
TEST(Agc, HangsThroughTheGapsBetweenWords)
{
    IqBuffer iq(3 * kRate);
    for (std::size_t n = 0; n < iq.size(); ++n)
        if ((n / (kRate * 15 / 100)) % 2 == 0)
            iq[n] = std::polar(0.05f, test::Phase(700, n, kRate)) + std::polar(0.05f, test::Phase(1900, n, kRate));
    test::AddNoise(iq, 1e-3);
    for (Mode mode : {Mode::Usb, Mode::Cw}) {
        for (AgcSpeed speed : {AgcSpeed::Fast, AgcSpeed::Medium, AgcSpeed::Slow}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + " speed " + std::to_string(static_cast<int>(speed)));
            AgcBlock agc(kRate);
            agc.Configure(Settings(mode, speed, false, 20));
            agc.Configure(Settings(mode, speed, true, 20));  // on, from the gain the bursts need
            const Output run = Through(agc, iq);
            const auto [lo, hi] = std::minmax_element(run.gainDb.begin() + 20, run.gainDb.end());
            EXPECT_LT(*hi - *lo, 1.0) << "the gain from the first burst on";
            float loudest = 0;
            for (std::size_t n = kRate / 5; n < iq.size(); ++n) loudest = std::max(loudest, std::abs(run.out[n]));
            EXPECT_LT(20 * std::log10(loudest), 1.0) << "no burst starts too loud";
        }
    }
}

// Envelope distortion of fully modulated AM (a 300 Hz tone, the envelope down to nothing
// 300 times a second) with the AGC and without: the AGC follows the carrier, so it adds
// nothing, at any speed.
TEST(Agc, DoesNotPumpOnAm)
{
    IqBuffer iq(3 * kRate);
    test::AddAm(iq, kRate, 0, 0.1, 300, 1.0);
    test::AddNoise(iq, 1e-5);
    const auto distortionDb = [&](AgcBlock& agc, std::vector<float>* gains) {
        const Output run = Through(agc, iq);
        if (gains) *gains = run.gainDb;
        Demodulator am(Mode::Am, 6000, kRate);
        std::vector<float> audio(iq.size());
        am.demodulate(run.out, audio);
        const auto s = test::AnalyseAudio(audio, kRate);
        double tone = 0, rest = 0;
        for (std::size_t k = 0; k < s.db.size(); ++k) {
            const double f = k * s.binHz, p = std::pow(10.0, s.db[k] / 10);
            if (std::abs(f - 300) <= 30) tone += p;
            else if (f >= 100 && f <= 5000) rest += p;
        }
        return 10 * std::log10(rest / tone);
    };
    AgcBlock off(kRate);
    off.Configure(Settings(Mode::Am, AgcSpeed::Medium, false, 20));  // the same level: carrier at 1
    const double without = distortionDb(off, nullptr);
    for (Mode mode : {Mode::Am, Mode::Sam}) {
        for (AgcSpeed speed : {AgcSpeed::Fast, AgcSpeed::Medium, AgcSpeed::Slow}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + " speed " + std::to_string(static_cast<int>(speed)));
            AgcBlock agc(kRate);
            agc.Configure(Settings(mode, speed, false, 20));
            agc.Configure(Settings(mode, speed, true, 20));
            std::vector<float> gains;
            EXPECT_NEAR(distortionDb(agc, &gains), without, 1.0) << "THD+N without the AGC " << without << " dB";
            const auto [lo, hi] = std::minmax_element(gains.begin() + 50, gains.end());
            EXPECT_LT(*hi - *lo, 0.1) << "the gain stands still";
            EXPECT_NEAR(*lo, 20, 0.5) << "the carrier at 1";
        }
    }
}

TEST(Agc, OffIsTheManualGainAndNothingElse)
{
    IqBuffer iq(kRate);
    test::AddAm(iq, kRate, 500, 0.3, 400, 0.9);
    test::AddNoise(iq, 0.01);
    const struct {
        bool agc;
        AgcSpeed speed;
        float db;
    } cases[] = {{false, AgcSpeed::Medium, 13.5f}, {true, AgcSpeed::Off, -6}, {false, AgcSpeed::Off, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        AgcBlock agc(kRate);
        agc.Configure(Settings(Mode::Usb, c.speed, c.agc, c.db));
        const Output run = Through(agc, iq);
        const float gain = std::pow(10.0f, c.db / 20.0f);
        for (std::size_t n = 0; n < iq.size(); ++n) ASSERT_EQ(run.out[n], iq[n] * gain) << n;
        EXPECT_EQ(agc.GainDb(), c.db);

        // Switched on, the AGC starts where the manual gain was: the first samples unchanged.
        agc.Configure(Settings(Mode::Usb, AgcSpeed::Fast, true, c.db));
        IqBuffer next(iq.begin(), iq.begin() + kBlock), out(kBlock);
        agc.Process(next, out);
        EXPECT_NEAR(std::abs(out[0]), std::abs(next[0] * gain), 0.02 * std::abs(next[0] * gain));
    }
}

}  // namespace
}  // namespace varnox::dsp
