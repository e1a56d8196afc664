// A weak voice in an SSB receiver's hiss: the noise reduction raises its segmental SNR by
// 6 dB or more without leaving the twittering remains ("musical noise") a listener would
// complain of; its delay, its strength and its switching.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/NoiseReduction.h"
#include "dsp/Spectrum.h"
#include "tests/dsp/Synth.h"
#include "tests/dsp/Voice.h"

namespace varnox::dsp {
namespace {

constexpr int kRate = 48000;
constexpr int kDelay = NoiseReduction::LatencySamples();

// A voice and hiss, each as an SSB receiver's passband leaves it; heard = voice + hiss.
struct Scene {
    test::Voice voice;
    std::vector<float> hiss;
    std::vector<float> heard;
};

Scene MakeScene(double seconds, double snrDb, unsigned seed = 1)
{
    Scene s{test::MakeVoice(kRate, seconds, 0.1, seed), {}, {}};
    test::IqBuffer noise(s.voice.audio.size());
    test::AddNoise(noise, 1.0, seed + 50);
    s.hiss.resize(noise.size());
    for (std::size_t n = 0; n < noise.size(); ++n) s.hiss[n] = noise[n].real();
    test::BandLimit(s.voice.audio, kRate, 300, 2700);
    test::BandLimit(s.hiss, kRate, 300, 2700);
    // The SNR over the voiced parts: voice power against the hiss's.
    double voice = 0, hiss = 0;
    std::size_t voiced = 0;
    for (std::size_t n = 0; n < s.hiss.size(); ++n) {
        hiss += s.hiss[n] * s.hiss[n];
        if (s.voice.envelope[n] > 0.5f) voice += s.voice.audio[n] * s.voice.audio[n], ++voiced;
    }
    const auto scale = static_cast<float>(std::sqrt(voice / voiced / (hiss / s.hiss.size())) * std::pow(10.0, -snrDb / 20));
    for (auto& x : s.hiss) x *= scale;
    s.heard = s.voice.audio;
    for (std::size_t n = 0; n < s.heard.size(); ++n) s.heard[n] += s.hiss[n];
    return s;
}

std::vector<float> Reduce(NoiseReduction& reduction, const std::vector<float>& audio)
{
    std::vector<float> out(audio.size());
    const std::size_t run = kRate / 100;
    for (std::size_t i = 0; i < audio.size(); i += run) {
        const std::size_t n = std::min(run, audio.size() - i);
        reduction.Process({audio.data() + i, n}, {out.data() + i, n});
    }
    return out;
}

ListenSettings ReductionAt(float strength)
{
    ListenSettings settings;
    settings.noiseReduction = {.on = true, .strength = strength};
    return settings;
}

// The mean over 20 ms frames where the voice sounds of each frame's SNR (voice against
// whatever else `audio` holds there), held within -10 .. 35 dB as is usual; `audio` is
// `delay` samples behind the voice.
double SegmentalSnr(const std::vector<float>& audio, const test::Voice& voice, std::size_t delay, double fromSeconds)
{
    const std::size_t frame = kRate / 50;
    double sum = 0;
    int frames = 0;
    for (auto start = static_cast<std::size_t>(fromSeconds * kRate); start + frame + delay <= audio.size(); start += frame) {
        double envelope = 0, signal = 0, error = 0;
        for (std::size_t n = start; n < start + frame; ++n) {
            envelope += voice.envelope[n];
            signal += voice.audio[n] * voice.audio[n];
            const double e = audio[n + delay] - voice.audio[n];
            error += e * e;
        }
        if (envelope < 0.5 * frame) continue;
        sum += std::clamp(10 * std::log10(signal / error), -10.0, 35.0);
        ++frames;
    }
    return sum / frames;
}

// The kurtosis of the spectrum's power in the pauses between words (at least 200 ms of
// no voice, 50 ms left out at each end), bin by bin against its own mean, in 300-2700 Hz:
// noise alone gives about 9 (its power in a bin is exponentially distributed); the
// isolated peaks of musical noise make it far larger.
double PauseKurtosis(const std::vector<float>& audio, const test::Voice& voice, std::size_t delay, double fromSeconds)
{
    constexpr int size = 512;
    std::vector<std::vector<float>> frames;  // the power of each pause frame's bins
    std::vector<float> window(size);
    for (int i = 0; i < size; ++i) window[i] = static_cast<float>(0.5 - 0.5 * std::cos(test::kTwoPi * i / size));
    const int low = 300 * size / kRate + 1, high = 2700 * size / kRate;
    const std::size_t margin = kRate / 20;
    std::size_t quietSince = 0;
    for (auto n = static_cast<std::size_t>(fromSeconds * kRate); n < voice.envelope.size(); ++n) {
        if (voice.envelope[n] > 0) {
            quietSince = n + 1;
            continue;
        }
        // A frame fits when it starts `margin` after the voice stopped and ends `margin`
        // before it starts again (looked up ahead).
        if (n != quietSince + margin || n + size + margin + delay > audio.size()) continue;
        for (std::size_t start = n; start + size + margin <= voice.envelope.size() && start + size + delay <= audio.size();
             start += size / 2) {
            if (std::any_of(voice.envelope.begin() + start, voice.envelope.begin() + start + size + margin, [](float e) { return e > 0; })) break;
            std::vector<std::complex<float>> x(size);
            for (int i = 0; i < size; ++i) x[i] = audio[start + i + delay] * window[i];
            // A plain DFT of the bins wanted: a test, not a hot path.
            std::vector<float> power;
            for (int k = low; k <= high; ++k) {
                std::complex<double> sum = 0;
                for (int i = 0; i < size; ++i) sum += std::complex<double>(x[i]) * std::polar(1.0, -test::kTwoPi * k * i / size);
                power.push_back(static_cast<float>(std::norm(sum)));
            }
            frames.push_back(power);
        }
    }
    if (frames.size() < 10) return 0;
    const std::size_t bins = frames[0].size();
    std::vector<double> mean(bins);
    for (const auto& f : frames)
        for (std::size_t k = 0; k < bins; ++k) mean[k] += f[k] / frames.size();
    double m2 = 0, m4 = 0;
    std::size_t count = 0;
    for (const auto& f : frames)
        for (std::size_t k = 0; k < bins; ++k) {
            const double d = f[k] / mean[k] - 1;
            m2 += d * d;
            m4 += d * d * d * d;
            ++count;
        }
    m2 /= count;
    m4 /= count;
    return m4 / (m2 * m2);
}

// Three voices, each 0 and 5 dB over the hiss, at the default strength and at full
// strength: 6 dB more segmental SNR or better, and the hiss left in the pauses as smooth
// as hiss (its spectrum's kurtosis within 1.5 times the unprocessed hiss's; the twitter
// of musical noise made it 5 to 6 times, and several hundred at full strength, in
// versions of this block without its presence weighting).
TEST(NoiseReduction, RaisesAWeakVoicesSegmentalSnrBySixDbWithoutMusicalNoise)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        for (const double snr : {0.0, 5.0}) {
            const auto scene = MakeScene(10, snr, seed);
            const double before = SegmentalSnr(scene.heard, scene.voice, 0, 2);
            const double hissKurtosis = PauseKurtosis(scene.heard, scene.voice, 0, 2);
            for (const float strength : {ListenSettings::NoiseReduction{}.strength, 1.0f}) {
                SCOPED_TRACE("voice " + std::to_string(seed) + ", " + std::to_string(snr) + " dB over the hiss, strength " + std::to_string(strength));
                NoiseReduction reduction(kRate);
                reduction.Configure(ReductionAt(strength));
                const auto out = Reduce(reduction, scene.heard);
                EXPECT_GE(SegmentalSnr(out, scene.voice, kDelay, 2) - before, 6.0) << "from " << before << " dB";
                EXPECT_LE(PauseKurtosis(out, scene.voice, kDelay, 2), 1.5 * hissKurtosis);
            }
        }
    }
}

// Strength 0 takes nothing away: the audio comes back as it went in, 16 ms later, which
// also shows the frames adding back exactly. Off, it is the audio bit for bit, and
// switching on or off mid-tone does not click: no step between samples larger than the
// tone's own.
TEST(NoiseReduction, StrengthZeroDelaysOnlyAndSwitchingDoesNotClick)
{
    EXPECT_LE(kDelay, kRate / 50) << "20 ms at most";
    // A tone half a cycle out over the delay, at its peak where it is switched: a switch
    // without a crossfade jumps by its amplitude or twice it.
    const double hz = (std::floor(1000.0 * kDelay / kRate) + 0.5) * kRate / kDelay;
    std::vector<float> tone(kRate);
    for (std::size_t n = 0; n < tone.size(); ++n)
        tone[n] = 0.3f * std::cos(static_cast<float>(test::kTwoPi * hz * n / kRate)) + 0.05f * std::sin(static_cast<float>(0.01 * n));

    NoiseReduction reduction(kRate);
    EXPECT_EQ(Reduce(reduction, tone), tone) << "off by default";

    reduction.Configure(ReductionAt(0));
    const auto delayed = Reduce(reduction, tone);
    // Once faded over to it, 16 ms and 5 ms after the switch.
    for (std::size_t n = kDelay + 1 + kRate / 200; n < tone.size(); ++n) ASSERT_NEAR(delayed[n], tone[n - kDelay], 2e-5f) << n;

    float toneStep = 0;
    for (std::size_t n = 1; n < tone.size(); ++n) toneStep = std::max(toneStep, std::abs(tone[n] - tone[n - 1]));
    for (const bool on : {false, true, false}) {
        ListenSettings settings = ReductionAt(0.5f);
        settings.noiseReduction.on = on;
        std::vector<float> out(tone.size());
        const std::size_t half = tone.size() / 2;
        reduction.Process({tone.data(), half}, {out.data(), half});
        reduction.Configure(settings);
        reduction.Process({tone.data() + half, half}, {out.data() + half, half});
        float step = 0;
        for (std::size_t n = half - 100; n < half + kRate / 50; ++n) step = std::max(step, std::abs(out[n] - out[n - 1]));
        EXPECT_LT(step, 1.2f * toneStep) << (on ? "switched on" : "switched off");
    }
    std::vector<float> again(tone.size());
    reduction.Process(tone, again);
    EXPECT_EQ(again, tone) << "off again: bit for bit";
}

// Hiss that comes up 20 dB in a step, as when the AGC opens in a pause or the receiver is
// tuned: within two seconds it is taken down again as far as the strength says.
TEST(NoiseReduction, FollowsHissThatComesUp)
{
    const auto scene = MakeScene(6, 0);
    std::vector<float> hiss = scene.hiss;
    for (std::size_t n = 0; n < hiss.size() / 2; ++n) hiss[n] *= 0.1f;
    NoiseReduction reduction(kRate);
    reduction.Configure(ReductionAt(0.5f));  // a floor of -15 dB
    const auto out = Reduce(reduction, hiss);
    double in = 0, left = 0;
    for (std::size_t n = 5 * kRate; n < 6 * kRate; ++n) in += hiss[n - kDelay] * hiss[n - kDelay], left += out[n] * out[n];
    EXPECT_LT(10 * std::log10(left / in), -12);
}

}  // namespace
}  // namespace varnox::dsp
