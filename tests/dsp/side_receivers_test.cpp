// Receivers beside the first on the same I/Q: the first is heard exactly as without them,
// one mixed in is heard beside it, whole, at every rate (its resampler's count per run
// differs from the first's now and then), and one on its own output carries its station alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "dsp/ListenChain.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

constexpr double kFirstTone = 1000;
constexpr double kSideTone = 2500;

struct TwoStations {
    int rate;
    int firstHz;  // from the local oscillator
    int sideHz;
    test::IqBuffer iq;
};

TwoStations Band(int rate)
{
    TwoStations band{rate, rate / 7, -rate / 5, test::IqBuffer(static_cast<std::size_t>(rate))};
    test::AddAm(band.iq, rate, band.firstHz, 0.05, kFirstTone, 0.5);
    test::AddAm(band.iq, rate, band.sideHz, 0.05, kSideTone, 0.5);
    test::AddNoise(band.iq, 1e-4);
    return band;
}

// As the engine runs it when the input gives less than a block at a time: runs of a length
// whose audio is no whole number of frames, so each resampler keeps a phase of its own.
std::vector<float> ListenInOddRuns(ListenChain& chain, std::span<const std::complex<float>> iq)
{
    std::vector<float> audio;
    std::vector<float> block(chain.MaxAudioFrames(997));
    for (std::size_t i = 0; i < iq.size(); i += 997) {
        const std::size_t got = chain.Process(iq.subspan(i, std::min<std::size_t>(997, iq.size() - i)), block);
        audio.insert(audio.end(), block.begin(), block.begin() + static_cast<long>(got));
    }
    return audio;
}

std::unique_ptr<ListenChain> ChainFor(const TwoStations& band, int sides)
{
    auto chain = std::make_unique<ListenChain>(ChainConfig{.sampleRate = band.rate, .maxBlock = std::size_t(band.rate / 100), .sides = sides},
                                               SettingsFor(Mode::Am), band.firstHz);
    for (int i = 0; i < chain->Sides(); ++i) {
        chain->Side(i).ApplySettings(SettingsFor(Mode::Am));
        chain->Side(i).SetDialFromLocalOscillatorHz(band.sideHz);
    }
    return chain;
}

// The weakest of the tones against the audio's strongest bin away from them (and from the
// first tone's harmonic, which the envelope detector makes).
float CleanDb(const test::AudioSpectrum& spectrum, std::initializer_list<double> tones)
{
    float rest = -300;
    for (std::size_t k = 0; k < spectrum.db.size(); ++k) {
        const double f = static_cast<double>(k) * spectrum.binHz;
        const bool tone = std::any_of(tones.begin(), tones.end(), [f](double t) { return std::abs(f - t) < 60; });
        const bool harmonic = std::abs(f - 2 * kFirstTone) < 60;
        if (f > 100 && f < 5000 && !tone && !harmonic) rest = std::max(rest, spectrum.db[k]);
    }
    float weakest = 0;
    for (double t : tones) weakest = std::min(weakest, spectrum.At(t));
    return weakest - rest;
}

class SideReceivers : public testing::TestWithParam<int> {};

TEST_P(SideReceivers, FirstUnchangedMixedWholeOwnOutputAlone)
{
    const TwoStations band = Band(GetParam());
    const std::size_t skip = 48000 / 4;  // the AGC settles

    auto alone = ChainFor(band, 0);
    const std::vector<float> reference = test::Listen(*alone, band.iq);

    // Made with the side receivers, all off, or one on its own output: not a sample differs.
    auto off = ChainFor(band, ListenChain::kMaxSides);
    EXPECT_EQ(test::Listen(*off, band.iq), reference);

    auto own = ChainFor(band, ListenChain::kMaxSides);
    own->SetSideMixed(1, false);
    own->SetSideActive(1, true);
    std::vector<float> first, side;
    std::vector<float> block(own->MaxAudioFrames(band.rate / 100));
    for (std::size_t i = 0; i < band.iq.size(); i += static_cast<std::size_t>(band.rate / 100)) {
        const std::size_t got = own->Process({band.iq.data() + i, std::size_t(band.rate / 100)}, block);
        first.insert(first.end(), block.begin(), block.begin() + static_cast<long>(got));
        const std::span<const float> heard = own->SideAudio(1);
        side.insert(side.end(), heard.begin(), heard.end());
        EXPECT_TRUE(own->SideAudio(0).empty());
    }
    EXPECT_EQ(first, reference);
    ASSERT_GT(side.size(), skip + 8192);
    const auto sideSpectrum = test::AnalyseAudio(side, skip);
    EXPECT_GT(sideSpectrum.At(kSideTone) - sideSpectrum.At(kFirstTone), 40);
    EXPECT_GT(CleanDb(sideSpectrum, {kSideTone}), 40);

    // Mixed, turned on while listening (its resampler then runs out of step with the
    // first's): both stations in the one audio, neither broken by a frame lost or doubled.
    const std::size_t split = band.iq.size() / 5 + 333;  // no whole number of audio frames
    const auto mixedAt = [&](float gain) {
        auto mixed = ChainFor(band, ListenChain::kMaxSides);
        mixed->Side(0).SetAudioOutGain(gain);
        const std::span<const std::complex<float>> all(band.iq);
        std::vector<float> audio = ListenInOddRuns(*mixed, all.first(split));
        mixed->SetSideActive(0, true);
        const std::vector<float> rest = ListenInOddRuns(*mixed, all.subspan(split));
        audio.insert(audio.end(), rest.begin(), rest.end());
        return audio;
    };
    const std::vector<float> both = mixedAt(1.0f);
    ASSERT_NEAR(static_cast<double>(both.size()), static_cast<double>(reference.size()), 2);
    const auto bothSpectrum = test::AnalyseAudio(both, 2 * skip);
    EXPECT_GT(CleanDb(bothSpectrum, {kFirstTone, kSideTone}), 40);
    const auto firstSpectrum = test::AnalyseAudio(reference, skip);
    EXPECT_LT(firstSpectrum.At(kSideTone), firstSpectrum.At(kFirstTone) - 40);
    // Its gain is its level in the mix, the first receiver's left as it is.
    const auto quieterSpectrum = test::AnalyseAudio(mixedAt(0.1f), 2 * skip);
    EXPECT_NEAR(bothSpectrum.At(kSideTone) - quieterSpectrum.At(kSideTone), 20, 1);
    EXPECT_NEAR(bothSpectrum.At(kFirstTone) - quieterSpectrum.At(kFirstTone), 0, 0.5);
}

// The sound card's rates, and one from a file whose resampling is not a whole ratio.
INSTANTIATE_TEST_SUITE_P(Rates, SideReceivers, testing::Values(48000, 96000, 192000, 250000),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(SideReceiversReadings, EachMeterReadsItsOwnDial)
{
    const TwoStations band = Band(96000);
    auto chain = ChainFor(band, ListenChain::kMaxSides);
    chain->SetSideActive(0, true);
    chain->Side(1).SetDialFromLocalOscillatorHz(band.sideHz + 15000);  // nothing there
    chain->SetSideActive(1, true);
    test::Listen(*chain, band.iq);
    EXPECT_NEAR(chain->Side(0).Meter().Dbfs(), chain->Meter().Dbfs(), 1.5);
    EXPECT_LT(chain->Side(1).Meter().Dbfs(), chain->Meter().Dbfs() - 30);
}

}  // namespace
}  // namespace varnox::dsp
