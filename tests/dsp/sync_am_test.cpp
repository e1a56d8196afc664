// The synchronous AM detector on synthetic stations: how fast it locks and how far off the
// dial, that noise alone never reads as locked, a carrier fading 25 dB twice a second
// against the envelope detector, and one sideband against a neighbour on the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dsp/Demodulator.h"
#include "dsp/SyncAmDetector.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

using test::IqBuffer;
using test::Phase;

constexpr int kRate = 48000;
constexpr std::size_t kBlock = kRate / 100;  // 10 ms, as the engine feeds the chain

// An AM station in the channel: a carrier at hz (from the dial) whose level is
// carrier(t) times amplitude, and a tone of toneHz in both sidebands at depth m of the
// unfaded carrier.
IqBuffer Station(double seconds, double hz, double amplitude, double m, double toneHz = 1000,
                 const std::function<double(double)>& carrier = [](double) { return 1.0; })
{
    IqBuffer iq(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t n = 0; n < iq.size(); ++n) {
        const double t = static_cast<double>(n) / kRate;
        const double envelope = amplitude * (carrier(t) + m * std::cos(Phase(toneHz, n, kRate)));
        iq[n] = std::polar<float>(static_cast<float>(envelope), Phase(hz, n, kRate, 0.3));
    }
    return iq;
}

// Noise for a carrier-to-noise ratio of snrDb within the passband of widthHz.
void AddChannelNoise(IqBuffer& iq, double carrier, double snrDb, int widthHz, unsigned seed = 5)
{
    const double inPassband = carrier * carrier / std::pow(10.0, snrDb / 10);
    test::AddNoise(iq, std::sqrt(inPassband * kRate / widthHz), seed);
}

// The channel filter of the mode, as the chain runs it before the detector.
IqBuffer Filtered(IqBuffer iq, Mode mode, int widthHz = 0)
{
    Demodulator channel(mode, widthHz, kRate);
    channel.filter(iq, iq);
    return iq;
}

struct Heard {
    std::vector<float> audio;
    std::vector<bool> locked;  // after each 10 ms block
    float carrierHz = 0;       // at the end
};

Heard Detect(const IqBuffer& channel, Mode mode)
{
    SyncAmDetector detector(kRate);
    ListenSettings settings;
    settings.mode = mode;
    detector.Configure(settings);
    Heard heard;
    heard.audio.resize(channel.size());
    for (std::size_t i = 0; i + kBlock <= channel.size(); i += kBlock) {
        EXPECT_EQ(detector.Process({channel.data() + i, kBlock}, {heard.audio.data() + i, kBlock}), kBlock);
        heard.locked.push_back(detector.Locked());
    }
    heard.carrierHz = detector.CarrierOffsetHz();
    return heard;
}

std::vector<float> Envelope(const IqBuffer& channel)
{
    Demodulator am(Mode::Am, 6000, kRate);
    std::vector<float> audio(channel.size());
    am.demodulate(channel, audio);
    return audio;
}

// The audio's power around hz (±30 Hz), in dB.
double ToneDb(const test::AudioSpectrum& s, double hz)
{
    double sum = 0;
    for (std::size_t k = 0; k < s.db.size(); ++k)
        if (std::abs(k * s.binHz - hz) <= 30) sum += std::pow(10.0, s.db[k] / 10);
    return 10 * std::log10(sum);
}

// Everything from 100 Hz to 5 kHz but the tone at hz, against the tone, in dB: THD+N.
double DistortionDb(const std::vector<float>& audio, std::size_t skip, double hz)
{
    const auto s = test::AnalyseAudio(audio, skip);
    double rest = 0;
    for (std::size_t k = 0; k < s.db.size(); ++k) {
        const double f = k * s.binHz;
        if (f >= 100 && f <= 5000 && std::abs(f - hz) > 30) rest += std::pow(10.0, s.db[k] / 10);
    }
    return 10 * std::log10(rest) - ToneDb(s, hz);
}

TEST(SyncAm, LocksWithinHalfASecondOnACarrierUpTo250HzOffTheDial)
{
    for (double snr : {30.0, 10.0}) {
        for (double offset : {0.0, 50.0, -50.0, 100.0, -100.0, 250.0, -250.0}) {
            SCOPED_TRACE("SNR " + std::to_string(snr) + " dB, carrier " + std::to_string(offset) + " Hz off");
            IqBuffer iq = Station(2.0, offset, 0.1, 0.5);
            AddChannelNoise(iq, 0.1, snr, 6000);
            const Heard heard = Detect(Filtered(iq, Mode::Sam), Mode::Sam);
            const auto first = std::find(heard.locked.begin(), heard.locked.end(), true);
            ASSERT_NE(first, heard.locked.end()) << "never locked";
            EXPECT_LT(first - heard.locked.begin(), 50) << "locked after " << 10 * (first - heard.locked.begin()) << " ms";
            EXPECT_EQ(std::find(first, heard.locked.end(), false), heard.locked.end()) << "and stays locked";
            EXPECT_NEAR(heard.carrierHz, offset, 1.0);
        }
    }
}

// Tuned to another carrier 160 Hz away, the loop lets the old one go and finds the new.
TEST(SyncAm, FindsTheCarrierAgainAfterTheDialMoves)
{
    IqBuffer iq = Station(1.5, 20, 0.1, 0.5);
    const IqBuffer moved = Station(1.5, 180, 0.1, 0.5);
    iq.insert(iq.end(), moved.begin(), moved.end());
    test::AddNoise(iq, 1e-3);
    const Heard heard = Detect(Filtered(iq, Mode::Sam), Mode::Sam);
    EXPECT_TRUE(heard.locked[149]);
    EXPECT_TRUE(std::find(heard.locked.begin() + 150, heard.locked.end(), false) != heard.locked.end())
        << "the old lock is let go";
    EXPECT_TRUE(std::all_of(heard.locked.begin() + 250, heard.locked.end(), [](bool b) { return b; }))
        << "and the new carrier locked within a second";
    EXPECT_NEAR(heard.carrierHz, 180, 1.0);
}

TEST(SyncAm, NoiseAloneNeverReadsAsLocked)
{
    // Down to a 500 Hz channel; in a narrower one noise can come through as a carrier.
    for (auto [mode, widthHz] : {std::pair{Mode::Sam, 6000}, {Mode::Sam, 500}, {Mode::Sah, 4000}}) {
        SCOPED_TRACE(std::string(ModeName(mode)) + " " + std::to_string(widthHz));
        IqBuffer iq(3 * kRate);
        test::AddNoise(iq, 0.1, 9);
        const Heard heard = Detect(Filtered(iq, mode, widthHz), mode);
        EXPECT_EQ(std::count(heard.locked.begin(), heard.locked.end(), true), 0);
    }
}

// Selective fading: the carrier 25 dB down twice a second (its level in dB a sine), the
// sidebands untouched. The envelope folds over whenever the carrier falls below them;
// the synchronous detector hears the modulation as it is.
TEST(SyncAm, HoldsThroughACarrierFadingTwiceASecondWhereTheEnvelopeDistorts)
{
    const auto fading = [](double t) { return std::pow(10.0, -25.0 / 20 * 0.5 * (1 - std::cos(2 * test::kTwoPi * t))); };
    IqBuffer iq = Station(4.0, 30, 0.1, 0.8, 1000, fading);
    AddChannelNoise(iq, 0.1, 60, 6000);  // a strong broadcaster
    const std::size_t skip = kRate;  // locked and settled
    const double envelope = DistortionDb(Envelope(Filtered(iq, Mode::Am)), skip, 1000);
    for (Mode mode : {Mode::Sam, Mode::Sal, Mode::Sah}) {
        SCOPED_TRACE(std::string(ModeName(mode)));
        const Heard heard = Detect(Filtered(iq, mode), mode);
        const double sync = DistortionDb(heard.audio, skip, 1000);
        EXPECT_LE(sync, envelope - 10) << "THD+N: synchronous " << sync << " dB, envelope " << envelope << " dB";
        EXPECT_LE(sync, -50) << "little more than the noise (-58 dB)";
        EXPECT_EQ(std::count(heard.locked.begin() + 50, heard.locked.end(), false), 0) << "locked through every fade";
    }
}

// SAL and SAH hear their own side at SAM's level (which is the envelope detector's) and
// take a neighbour on the other side (a tone that SAM hears as a whistle) 30 dB or more
// down, from close to the carrier out to the neighbouring channel's edge.
TEST(SyncAm, OneSidebandRejectsANeighbourOnTheOtherSide)
{
    const struct {
        Mode mode;
        double carrierHz;
        double neighbourHz;
    } cases[] = {
        {Mode::Sah, 0, -400},  {Mode::Sah, 0, -1500}, {Mode::Sah, 0, -3000},
        {Mode::Sal, 0, 400},   {Mode::Sal, 0, 1500},  {Mode::Sal, 0, 3000},
        {Mode::Sah, -250, -1500},  // the carrier as far off as the search goes, beyond the dial
        {Mode::Sal, 250, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ModeName(c.mode)) + " carrier " + std::to_string(c.carrierHz) + " neighbour " +
                     std::to_string(c.neighbourHz));
        IqBuffer iq = Station(2.0, c.carrierHz, 0.1, 0.5);
        test::AddTone(iq, kRate, c.neighbourHz, 0.03);
        test::AddNoise(iq, 1e-4);
        const double whistleHz = std::abs(c.neighbourHz - c.carrierHz);
        const auto both = test::AnalyseAudio(Detect(Filtered(iq, Mode::Sam), Mode::Sam).audio, kRate);
        const Heard one = Detect(Filtered(iq, c.mode), c.mode);
        ASSERT_TRUE(one.locked.back());
        const auto side = test::AnalyseAudio(one.audio, kRate);
        EXPECT_NEAR(ToneDb(side, 1000), ToneDb(both, 1000), 1.0) << "its own side at SAM's level";
        EXPECT_GE(ToneDb(both, whistleHz) - ToneDb(side, whistleHz), 30) << "the neighbour's whistle";
    }
    IqBuffer iq = Station(2.0, 0, 0.1, 0.5);
    test::AddNoise(iq, 1e-4);
    const auto sam = test::AnalyseAudio(Detect(Filtered(iq, Mode::Sam), Mode::Sam).audio, kRate);
    const auto am = test::AnalyseAudio(Envelope(Filtered(iq, Mode::Am)), kRate);
    EXPECT_NEAR(ToneDb(sam, 1000), ToneDb(am, 1000), 1.0) << "SAM at the envelope detector's level";
}

}  // namespace
}  // namespace varnox::dsp
