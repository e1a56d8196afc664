// The band as the window shows it: tones in the right bins at the right level, frames at
// the asked rate, and the list of strongest signals a listener tunes from.
#include <gtest/gtest.h>

#include <algorithm>

#include "dsp/Blocks.h"
#include "dsp/ListenChain.h"
#include "dsp/Spectrum.h"
#include "dsp/StrongestSignals.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

using test::AddAm;
using test::AddNoise;
using test::AddTone;
using test::IqBuffer;

TEST(Spectrum, ToneShowsInItsBinAtItsLevelAndFramesComeAtTheAskedRate)
{
    // The sound card's rates, and those other programs record at.
    for (int rate : {48000, 96000, 192000, 8000, 12000, 44100, 250000, 768000}) {
        SCOPED_TRACE(rate);
        IqBuffer iq(rate);
        const double toneHz = -std::round(rate * 0.2572);  // -12345 Hz at 48 kHz
        AddTone(iq, rate, toneHz, 0.1);  // -20 dBFS
        AddNoise(iq, 0.0001);
        Spectrum spectrum(rate, 25);
        EXPECT_EQ(spectrum.Latest().sequence, 0u) << "no frame before any I/Q";
        std::uint64_t frames = 0;
        for (std::size_t i = 0; i < iq.size(); i += 480) {
            spectrum.process({iq.data() + i, std::min<std::size_t>(480, iq.size() - i)});
            frames = spectrum.Latest().sequence;
        }
        EXPECT_NEAR(static_cast<double>(frames), 25, 1);
        const auto& frame = spectrum.Latest();
        const auto peak = std::max_element(frame.dbfs.begin(), frame.dbfs.end()) - frame.dbfs.begin();
        const double binHz = double(rate) / frame.dbfs.size();
        EXPECT_LE(binHz, 50) << "neighbouring stations 100 Hz apart stay apart";
        EXPECT_NEAR(frame.BinHz(peak), toneHz, binHz);
        EXPECT_NEAR(frame.dbfs[peak], -20, 1.0);  // a tone between two bins loses under 1 dB
        EXPECT_LT(frame.dbfs[frame.dbfs.size() / 2 + frame.dbfs.size() / 4], -80) << "the noise floor";
    }
}

TEST(StrongestSignals, NamesEachStationOnceStrongestFirst)
{
    const int rate = 96000;
    IqBuffer iq(rate / 2);
    AddAm(iq, rate, 15000, 0.05, 1000, 0.8);   // -26 dBFS carrier, side bands at ±1 kHz
    AddTone(iq, rate, -20130, 0.2);            // -14 dBFS
    AddTone(iq, rate, 33333, 0.01);            // -40 dBFS
    AddTone(iq, rate, 40000, 0.0002);          // -74 dBFS: 6 dB above the floor, not enough
    AddNoise(iq, 0.003);                       // a floor of about -80 dBFS a bin
    Spectrum spectrum(rate, 25);
    spectrum.process(iq);
    const auto peaks = FindStrongestSignals(spectrum.Latest());
    ASSERT_EQ(peaks.size(), 3u);
    const struct {
        int hz;
        float dbfs;
    } expected[] = {{-20130, -14}, {15000, -26}, {33333, -40}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(peaks[i].offsetHz, expected[i].hz, 10) << i;
        EXPECT_NEAR(peaks[i].dbfs, expected[i].dbfs, 1.0) << i;
    }

    // Only the part of the passband that was asked, and only as many as asked.
    const auto inRange = FindStrongestSignals(spectrum.Latest(), {.lowHz = 0, .highHz = 48000, .maxCount = 1});
    ASSERT_EQ(inRange.size(), 1u);
    EXPECT_NEAR(inRange[0].offsetHz, 15000, 10);
}

TEST(StrongestSignals, NothingBeforeTheFirstFrameOrOnNoiseAlone)
{
    Spectrum spectrum(48000, 25);
    EXPECT_TRUE(FindStrongestSignals(spectrum.Latest()).empty());
    IqBuffer noise(48000);
    AddNoise(noise, 0.01);
    spectrum.process(noise);
    EXPECT_TRUE(FindStrongestSignals(spectrum.Latest()).empty());
}

TEST(Spectrum, ChainShowsTheBandAroundTheCentreWhateverTheDial)
{
    const int rate = 192000;
    IqBuffer iq(rate / 5);
    AddTone(iq, rate, 70000, 0.1);
    ListenChain chain({.sampleRate = rate}, {}, -30000);
    test::Listen(chain, iq);
    const auto& frame = chain.LatestSpectrum();
    ASSERT_GT(frame.sequence, 0u);
    EXPECT_EQ(frame.sampleRate, rate);
    const auto peaks = FindStrongestSignals(frame);
    ASSERT_FALSE(peaks.empty());
    EXPECT_NEAR(peaks[0].offsetHz, 70000, 25);
}

}  // namespace
}  // namespace varnox::dsp

namespace varnox::dsp {
namespace {

// A strong station must not paint carriers across the band when the dial moves: the
// shift leaves nothing within 90 dB of the shifted signal, whatever the shift.
TEST(FrequencyShift, LeavesNoSpursWhateverTheShift)
{
    const int rate = 192000;
    for (int shift : {15000, 12345, -7001, 1, 95000}) {
        SCOPED_TRACE(shift);
        test::IqBuffer iq(rate / 2);
        test::AddTone(iq, rate, shift + 1000, 1.0);
        FrequencyShifter shifter(rate);
        shifter.SetShiftHz(shift);
        for (std::size_t i = 0; i < iq.size(); i += 1920) shifter.process({iq.data() + i, 1920}, {iq.data() + i, 1920});
        Spectrum spectrum(rate, 2, 8192, 1.0f);
        spectrum.process(iq);
        const auto& frame = spectrum.Latest();
        const auto peak = std::max_element(frame.dbfs.begin(), frame.dbfs.end()) - frame.dbfs.begin();
        EXPECT_NEAR(frame.BinHz(peak), 1000, 25);
        float worst = -300;
        for (long k = 0; k < static_cast<long>(frame.dbfs.size()); ++k)
            if (std::abs(k - peak) > 8) worst = std::max(worst, frame.dbfs[k]);
        EXPECT_LT(worst - frame.dbfs[peak], -90);
    }
}

}  // namespace
}  // namespace varnox::dsp
