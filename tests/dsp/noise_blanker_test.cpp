// Impulse noise on an AM station, blanked in the I/Q before the chain hears it: what the
// listener hears improves, a clean band is left as it was, and the blanking itself zeroes
// just the impulse and its guard.
#include <gtest/gtest.h>

#include <random>

#include "dsp/ListenChain.h"
#include "dsp/NoiseBlanker.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

using test::AddAm;
using test::AddNoise;
using test::AnalyseAudio;
using test::IqBuffer;

constexpr std::size_t kSettle = ListenChain::kAudioRate / 2;

// Impulses as ignition or a switching supply gives them, each a few µs, as the sound
// card's anti-alias filter leaves it: a pulse about a sample and a half wide at any rate
// (a Gaussian, 0.6 samples), at a random instant between samples and a random phase, its
// peak `amplitude`, one every `everySeconds`.
void AddImpulses(IqBuffer& iq, int rate, double everySeconds, double amplitude, unsigned seed = 3)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const double sigma = 0.6;
    for (double t = everySeconds / 2; t * rate < iq.size(); t += everySeconds) {
        const double centre = t * rate + unit(random);
        const auto phase = std::polar(1.0, test::kTwoPi * unit(random));
        for (long n = std::lround(centre) - 4; n <= std::lround(centre) + 4; ++n) {
            if (n < 0 || n >= static_cast<long>(iq.size())) continue;
            const double x = (n - centre) / sigma;
            iq[n] += std::complex<float>(amplitude * std::exp(-x * x / 2) * phase);
        }
    }
}

// The chain's AM path hearing the I/Q, the blanker (if given) run on it first.
std::vector<float> HearAm(const IqBuffer& iq, int rate, NoiseBlanker* blanker)
{
    IqBuffer blanked = iq;
    if (blanker) blanker->Process(blanked, blanked);
    ListenChain chain({.sampleRate = rate}, SettingsFor(Mode::Am), 15000);
    return test::Listen(chain, blanked);
}

ListenSettings BlankerOn(float thresholdDb = ListenSettings::Blanker{}.thresholdDb)
{
    ListenSettings settings;
    settings.blanker = {.on = true, .thresholdDb = thresholdDb};
    return settings;
}

class BlankerAtEachRate : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Rates, BlankerAtEachRate, ::testing::Values(48000, 96000, 192000));

// An AM station with a 1 kHz tone, and an impulse 40 dB above its carrier every 10 ms:
// the clicks at 100 Hz and its harmonics stand over the tone until the blanker takes them;
// also where a neighbour 10 dB stronger, not the station, is what the band mostly holds.
TEST_P(BlankerAtEachRate, ImpulsesEveryTenMillisecondsAreTakenOutOfWhatIsHeard)
{
    const int rate = GetParam();
    const double carrier = 0.005;
    for (const double neighbour : {0.0, carrier * 3}) {
        SCOPED_TRACE(neighbour > 0 ? "beside a neighbour 10 dB stronger" : "alone");
        IqBuffer iq(rate * 2);
        AddAm(iq, rate, 15000, carrier, 1000, 0.5);
        if (neighbour > 0) AddAm(iq, rate, 6000, neighbour, 400, 0.8);
        AddNoise(iq, carrier / 300);
        AddImpulses(iq, rate, 0.01, carrier * 100);

        const auto lead = [](const std::vector<float>& audio) {
            const auto spectrum = AnalyseAudio(audio, kSettle);
            return spectrum.At(1000) - spectrum.StrongestApartFrom(1000, 30, 0);
        };
        const float without = lead(HearAm(iq, rate, nullptr));
        NoiseBlanker blanker(rate);
        blanker.Configure(BlankerOn());
        const float with = lead(HearAm(iq, rate, &blanker));
        EXPECT_GE(with - without, 15) << "the tone leads by " << without << " dB without, " << with << " dB with";
        const std::uint64_t perImpulse = 2 * blanker.DelaySamples() + 1;
        EXPECT_GE(blanker.BlankedSamples(), 200 * perImpulse) << "every impulse";
        EXPECT_LE(blanker.BlankedSamples(), 200 * (perImpulse + 3)) << "and little more than each impulse with its guard";
    }
}

// Stations without impulses, strong modulation and a strong neighbour among them: the
// tone is heard as loud with the blanker as without, and hardly a sample is touched.
TEST_P(BlankerAtEachRate, ACleanBandIsLeftAsItWas)
{
    const int rate = GetParam();
    const struct {
        const char* what;
        double depth;
        double neighbour;  // amplitude of a station 9 kHz away, 0 for none
        double noise;
    } cases[] = {
        {"half modulated", 0.5, 0, 0.0001},
        {"fully modulated, peaks 6 dB over the carrier", 1.0, 0, 0.0001},
        {"beside a neighbour 20 dB stronger", 0.8, 0.5, 0.0001},
        {"in noise as strong as the carrier", 0.5, 0, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IqBuffer iq(rate * 2);
        AddAm(iq, rate, 15000, 0.05, 1000, c.depth);
        if (c.neighbour > 0) AddAm(iq, rate, 6000, c.neighbour, 400, 0.8);
        AddNoise(iq, c.noise);
        const float off = AnalyseAudio(HearAm(iq, rate, nullptr), kSettle).At(1000);
        NoiseBlanker blanker(rate);
        blanker.Configure(BlankerOn());
        const float on = AnalyseAudio(HearAm(iq, rate, &blanker), kSettle).At(1000);
        EXPECT_NEAR(on, off, 0.2);
        EXPECT_LE(blanker.BlankedSamples(), iq.size() / 10000) << "at most one sample in ten thousand";
    }
}

// One impulse on a steady carrier, looked at sample by sample: the output is the input
// delayed by the look-ahead, except for the impulse and its guard, where the carrier goes
// on as it was. Off, the samples are the input's, bit for bit.
TEST(NoiseBlanker, FillsJustTheImpulseAndItsGuardWithTheCarrierGoingOn)
{
    const int rate = 96000;
    IqBuffer carrier(4000);
    test::AddTone(carrier, rate, 15000, 0.01);
    IqBuffer iq = carrier;
    const std::size_t at = 3000;
    iq[at] += 1.0f;  // 40 dB over the carrier, one sample

    NoiseBlanker blanker(rate);
    IqBuffer out(iq.size());
    blanker.Process(iq, out);
    EXPECT_EQ(out, iq) << "off by default, and then a copy";
    IqBuffer inPlace = iq;
    blanker.Process(inPlace, inPlace);
    EXPECT_EQ(inPlace, iq);

    blanker.Configure(BlankerOn());
    blanker.Process(iq, out);
    const std::size_t delay = blanker.DelaySamples();
    ASSERT_GE(delay, 1u);
    const std::size_t first = at, last = at + 2 * delay;  // the impulse, delayed, with its guard
    for (std::size_t n = 100; n < iq.size(); ++n) {
        SCOPED_TRACE(n);
        if (n >= first && n <= last) {
            EXPECT_LT(std::abs(out[n] - carrier[n - delay]), 1e-4f) << "the carrier carried across";
        } else {
            EXPECT_EQ(out[n], iq[n - delay]);
        }
    }
    EXPECT_EQ(blanker.BlankedSamples(), last - first + 1);

    // Off again: no delay, nothing touched.
    ListenSettings off;
    blanker.Configure(off);
    blanker.Process(iq, out);
    EXPECT_EQ(out, iq);
}

// What counts as an impulse: one far enough over the band's mean for the threshold the
// listener set; a station's level rising in one step is a new level, not an endless
// impulse, and neither is the first signal after digital silence.
TEST(NoiseBlanker, TakesShortPeaksOverTheThresholdAndFollowsTheLevel)
{
    const int rate = 192000;
    const struct {
        const char* what;
        float thresholdDb;
        double heightDb;  // of a three-sample peak over the carrier
        bool blanked;
    } peaks[] = {
        {"40 dB at the default", 12, 40, true},
        {"20 dB at the default", 12, 20, true},
        {"8 dB at the default", 12, 8, false},
        {"20 dB over a threshold of 25 dB", 25, 20, false},
        {"20 dB over a threshold of 6 dB", 6, 20, true},
    };
    for (const auto& p : peaks) {
        SCOPED_TRACE(p.what);
        IqBuffer iq(rate / 10);
        test::AddTone(iq, rate, -20000, 0.01);
        for (std::size_t n = iq.size() / 2; n < iq.size() / 2 + 3; ++n) iq[n] *= std::pow(10.0f, p.heightDb / 20);
        NoiseBlanker blanker(rate);
        blanker.Configure(BlankerOn(p.thresholdDb));
        blanker.Process(iq, iq);
        EXPECT_EQ(blanker.BlankedSamples() > 0, p.blanked) << blanker.BlankedSamples();
    }

    const struct {
        const char* what;
        double before;  // amplitude of the band before the step, 0 for digital silence
    } steps[] = {{"a station 20 dB up in one step", 0.01}, {"a station 40 dB up", 0.001}, {"after digital silence", 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        IqBuffer iq(rate / 2);
        test::AddTone(iq, rate, 5000, 0.1);
        for (std::size_t n = 0; n < iq.size() / 2; ++n) iq[n] *= static_cast<float>(step.before / 0.1);
        NoiseBlanker blanker(rate);
        blanker.Configure(BlankerOn());
        // In blocks of 10 ms, as the engine hands them over.
        for (std::size_t i = 0; i < iq.size(); i += rate / 100) blanker.Process({iq.data() + i, rate / 100u}, {iq.data() + i, rate / 100u});
        EXPECT_LE(blanker.BlankedSamples(), static_cast<std::uint64_t>(rate / 5000)) << "at most 0.2 ms";
        EXPECT_GT(std::abs(iq[iq.size() - 1]), 0.09f) << "and then the station as it is";
    }
}

}  // namespace
}  // namespace varnox::dsp
