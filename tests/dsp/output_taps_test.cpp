// What the chain hands to other programs: the I/Q with the chosen frequency where it was
// asked for, at 48 kHz from any input rate; the audio at its own gain whatever the volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dsp/ListenChain.h"
#include "tests/dsp/Synth.h"

namespace varnox::dsp {
namespace {

// Two seconds through a chain made for the outputs, in 10 ms blocks; what went out.
struct Out {
    std::vector<Complex> iq;
    std::vector<float> audio;
    std::vector<float> speakers;
};

Out Through(ListenChain& chain, const test::IqBuffer& iq)
{
    Out out;
    const std::size_t block = static_cast<std::size_t>(chain.SampleRate() / 100);
    std::vector<float> audio(chain.MaxAudioFrames(block));
    for (std::size_t i = 0; i + block <= iq.size(); i += block) {
        const std::size_t n = chain.Process({iq.data() + i, block}, audio);
        out.speakers.insert(out.speakers.end(), audio.begin(), audio.begin() + static_cast<long>(n));
        out.iq.insert(out.iq.end(), chain.IqOut().begin(), chain.IqOut().end());
        out.audio.insert(out.audio.end(), chain.AudioOut().begin(), chain.AudioOut().end());
    }
    return out;
}

double PeakHz(const std::vector<Complex>& iq)
{
    Spectrum spectrum(IqOutTap::kRate, 6, 8192, 1.0f);
    spectrum.process({iq.data() + iq.size() - 8192, 8192});
    const auto& dbfs = spectrum.Latest().dbfs;
    const long peak = std::max_element(dbfs.begin(), dbfs.end()) - dbfs.begin();
    return static_cast<double>(peak - static_cast<long>(dbfs.size() / 2)) * IqOutTap::kRate / static_cast<double>(dbfs.size());
}

double Rms(const std::vector<float>& audio)
{
    double sum = 0;
    for (std::size_t i = audio.size() / 2; i < audio.size(); ++i) sum += audio[i] * audio[i];
    return std::sqrt(sum / static_cast<double>(audio.size() - audio.size() / 2));
}

// The carrier at `carrierHz` from the local oscillator, `shiftHz` put at 0 Hz: it comes out
// at the difference, to the bin (5.86 Hz), at 48 kHz whatever came in, on either side.
TEST(OutputTaps, TheIqOutHasTheChosenFrequencyWhereItWasAskedFor)
{
    const struct {
        int rate;
        double carrierHz;
        int shiftHz;
    } cases[] = {
        {48000, 15000, 3000},     // 12 kHz: a DRM decoder's place
        {96000, -30000, -27000},  // below the centre: -3 kHz
        {192000, 60000, 60000},   // far out, brought to the centre
        {250000, 20000, 8000},    // another program's recording rate
        {12000, 2000, -1000},     // below 48 kHz: resampled up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        test::IqBuffer iq(2 * static_cast<std::size_t>(c.rate));
        test::AddTone(iq, c.rate, c.carrierHz, 0.3);
        test::AddNoise(iq, 0.001);
        ListenChain chain({.sampleRate = c.rate, .maxBlock = static_cast<std::size_t>(c.rate / 100), .iqOut = true});
        chain.SetIqOutShiftHz(c.shiftHz);
        const Out out = Through(chain, iq);
        EXPECT_NEAR(static_cast<double>(out.iq.size()), 2.0 * IqOutTap::kRate, 200) << "48 kHz";
        EXPECT_NEAR(PeakHz(out.iq), c.carrierHz - c.shiftHz, IqOutTap::kRate / 8192.0 / 2);
    }
}

// The audio for other programs does not follow the speakers' volume or mute, only its own
// gain; a chain made without the outputs hands out nothing.
TEST(OutputTaps, TheAudioOutKeepsItsOwnLevel)
{
    test::IqBuffer iq(96000);
    test::AddAm(iq, 48000, 0, 0.2, 1000, 0.5);
    const struct {
        float volume;
        bool mute;
        float gain;
    } cases[] = {{0.5f, false, 1.0f}, {0.05f, false, 1.0f}, {0.5f, true, 1.0f}, {0.5f, false, 0.5f}};
    double unity = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.volume) + (c.mute ? " muted" : "") + " gain " + std::to_string(c.gain));
        ListenSettings settings = SettingsFor(Mode::Am);
        settings.volume = c.volume;
        settings.mute = c.mute;
        ListenChain chain({.sampleRate = 48000, .maxBlock = 480, .audioOut = true}, settings);
        chain.SetAudioOutGain(c.gain);
        const Out out = Through(chain, iq);
        ASSERT_EQ(out.audio.size(), out.speakers.size());
        if (unity == 0) unity = Rms(out.audio);
        EXPECT_NEAR(Rms(out.audio), unity * c.gain, unity * c.gain * 0.02);
        EXPECT_GT(unity, 0.05);
        EXPECT_EQ(Rms(out.speakers) == 0, c.mute);
    }
    ListenChain plain({.sampleRate = 48000, .maxBlock = 480});
    const Out none = Through(plain, iq);
    EXPECT_TRUE(none.iq.empty() && none.audio.empty());
}

}  // namespace
}  // namespace varnox::dsp
