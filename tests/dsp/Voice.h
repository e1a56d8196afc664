// A voice-like test signal for the audio tools: glottal pulses through moving formants, in syllables, words and pauses.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace varnox::test {

// One second-order section, run in double (a formant's poles sit close to the unit circle).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double s1 = 0, s2 = 0;
    double operator()(double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    // A formant: a resonance at hz, bandwidth bwHz, unity gain at DC (as in formant synthesis).
    static Biquad Resonance(double hz, double bwHz, int rate)
    {
        const double r = std::exp(-M_PI * bwHz / rate);
        Biquad f;
        f.a1 = -2 * r * std::cos(2 * M_PI * hz / rate);
        f.a2 = r * r;
        f.b0 = 1 + f.a1 + f.a2;
        return f;
    }
    // Butterworth sections (quality q) from the usual cookbook.
    static Biquad LowPass(double hz, double q, int rate) { return Pass(hz, q, rate, false); }
    static Biquad HighPass(double hz, double q, int rate) { return Pass(hz, q, rate, true); }

private:
    static Biquad Pass(double hz, double q, int rate, bool high)
    {
        const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        const double a0 = 1 + alpha;
        Biquad f;
        f.b0 = (high ? (1 + c) : (1 - c)) / 2 / a0;
        f.b1 = (high ? -(1 + c) : (1 - c)) / a0;
        f.b2 = f.b0;
        f.a1 = -2 * c / a0;
        f.a2 = (1 - alpha) / a0;
        return f;
    }
};

// Keeps lowHz .. highHz, as an SSB receiver's passband does: fourth-order Butterworth on each side.
inline void BandLimit(std::vector<float>& audio, int rate, double lowHz, double highHz)
{
    Biquad stages[] = {Biquad::HighPass(lowHz, 0.5412, rate), Biquad::HighPass(lowHz, 1.3066, rate),
                       Biquad::LowPass(highHz, 0.5412, rate), Biquad::LowPass(highHz, 1.3066, rate)};
    for (auto& s : audio) {
        double x = s;
        for (auto& stage : stages) x = stage(x);
        s = static_cast<float>(x);
    }
}

struct Voice {
    std::vector<float> audio;
    std::vector<float> envelope;  // 0 .. 1 at each sample: 0 between syllables and in pauses
};

// Something like speech, made as speech is: a glottal pulse train (pitch 100-180 Hz,
// gliding within each syllable) rounded by the glottis, through the lips (a difference)
// and three formants set per syllable from five vowels. Syllables of 120-300 ms with soft
// edges, words of two to five of them, pauses of 250-600 ms between words. Its level is
// set so that the voiced parts have an RMS of `rms`.
inline Voice MakeVoice(int rate, double seconds, double rms = 0.1, unsigned seed = 1)
{
    struct Vowel {
        double f1, f2, f3;
    };
    static constexpr Vowel vowels[] = {{730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};
    std::mt19937 random(seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };

    Voice voice;
    const auto total = static_cast<std::size_t>(seconds * rate);
    voice.audio.assign(total, 0);
    voice.envelope.assign(total, 0);
    Biquad glottis = Biquad::LowPass(250, 0.7071, rate);
    double phase = 0, lips = 0;
    std::size_t n = static_cast<std::size_t>(0.2 * rate);
    while (n < total) {
        const int syllables = static_cast<int>(uniform(2, 6));
        for (int s = 0; s < syllables && n < total; ++s) {
            const Vowel& v = vowels[static_cast<std::size_t>(uniform(0, 5))];
            Biquad formants[] = {Biquad::Resonance(v.f1, 80, rate), Biquad::Resonance(v.f2, 100, rate),
                                 Biquad::Resonance(v.f3, 150, rate)};
            const double length = uniform(0.12, 0.30), startPitch = uniform(110, 170), endPitch = uniform(100, 180);
            const auto samples = static_cast<std::size_t>(length * rate);
            for (std::size_t i = 0; i < samples && n < total; ++i, ++n) {
                const double t = static_cast<double>(i) / samples;
                const double pitch = startPitch + (endPitch - startPitch) * t;
                phase += pitch / rate;
                const double pulse = phase >= 1 ? 1.0 : 0.0;
                phase -= std::floor(phase);
                const double g = glottis(pulse);
                double x = g - lips;
                lips = g;
                for (auto& f : formants) x = f(x);
                // Soft edges: 30 ms up, 50 ms down.
                const double rise = std::min(1.0, i / (0.03 * rate)), fall = std::min(1.0, (samples - i) / (0.05 * rate));
                const double e = std::sin(M_PI / 2 * rise) * std::sin(M_PI / 2 * fall);
                voice.audio[n] = static_cast<float>(x * e);
                voice.envelope[n] = static_cast<float>(e * e);
            }
            n += static_cast<std::size_t>(uniform(0.03, 0.08) * rate);  // between syllables
        }
        n += static_cast<std::size_t>(uniform(0.25, 0.6) * rate);  // between words
    }
    double power = 0;
    std::size_t voiced = 0;
    for (std::size_t i = 0; i < total; ++i)
        if (voice.envelope[i] > 0.5f) power += voice.audio[i] * voice.audio[i], ++voiced;
    const auto scale = static_cast<float>(rms / std::sqrt(power / std::max<std::size_t>(voiced, 1)));
    for (auto& x : voice.audio) x *= scale;
    return voice;
}

}  // namespace varnox::test
