#include "tools/DemoBand.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace varnox::demo {
namespace {

constexpr double kTwoPi = 6.283185307179586;

double Amplitude(float dbfs) { return std::pow(10.0, dbfs / 20.0); }

// Something like speech: a glottal buzz (harmonics of a pitch that drifts between 110 and
// 160 Hz) through two formants that move, in syllables of about a fifth of a second with
// pauses between words. Not words, but it sounds like a voice and fills 300-2700 Hz as
// speech does, which is what a listener tunes SSB by.
class Voice {
public:
    // Voices with different seeds start at different points of their phrase.
    Voice(int rate, unsigned seed) : rate_(rate), n_(static_cast<std::uint64_t>(seed) * rate * 7 / 10) {}

    // The voice as an analytic signal: its harmonics as complex tones, so that it has
    // only positive frequencies and goes onto one side band as it is.
    std::complex<double> NextAnalytic()
    {
        const double t = static_cast<double>(n_++) / rate_;
        const double pitch = 135 + 25 * std::sin(kTwoPi * 0.7 * t) + 10 * std::sin(kTwoPi * 2.3 * t);
        phase_ = std::fmod(phase_ + kTwoPi * pitch / rate_, kTwoPi);
        const double f1 = 500 + 250 * std::sin(kTwoPi * 3.1 * t);
        const double f2 = 1500 + 600 * std::sin(kTwoPi * 1.9 * t + 1);
        std::complex<double> sample = 0;
        for (int h = 1; h * pitch < 3000; ++h) {
            const double f = h * pitch;
            const double gain = 1.0 / (1 + std::pow((f - f1) / 150, 2)) + 0.6 / (1 + std::pow((f - f2) / 250, 2));
            sample += std::polar(gain, std::fmod(h * phase_, kTwoPi));
        }
        // Syllables at 5 a second, words of four syllables, a pause after each.
        const double syllable = std::pow(std::sin(kTwoPi * 2.5 * t), 2);
        const bool pause = std::fmod(t, 1.2) > 0.8;
        return pause ? 0.0 : 0.25 * syllable * sample;
    }
    double Next() { return NextAnalytic().imag(); }

private:
    int rate_;
    std::uint64_t n_;
    double phase_ = 0;
};

// "CQ DE VARNOX" in Morse at 18 words a minute, then a pause, over and over.
bool KeyDown(double t)
{
    static const char* const code = "-.-. --.-   -.. .   ...- .- .-. -. --- -..-       ";
    const double dot = 1.2 / 18;
    std::vector<bool> key;
    for (const char* c = code; *c; ++c) {
        if (*c == '.') key.insert(key.end(), {true, false});
        else if (*c == '-') key.insert(key.end(), {true, true, true, false});
        else key.insert(key.end(), {false, false});
    }
    return key[static_cast<std::size_t>(t / dot) % key.size()];
}

}  // namespace

const std::vector<DemoSignal>& DemoSignals()
{
    static const std::vector<DemoSignal> signals = {
        {15000, "AM", -20, "a 1 kHz tone, 60 % deep (heard at the program's start offset of +15 kHz)"},
        {-25000, "AM", -26, "a two-tone chime, 400 and 800 Hz, a second each"},
        {5000, "USB", -30, "a voice-like signal (suppressed carrier at the offset)"},
        {-7000, "LSB", -36, "the same voice on the lower side band"},
        {35000, "AM", -40, "the voice-like signal as a weak AM station"},
        {-12000, "CW", -44, "CQ DE VARNOX in Morse at 18 words a minute"},
    };
    return signals;
}

std::vector<std::complex<float>> MakeDemoBand(int rate, int seconds)
{
    const std::size_t count = static_cast<std::size_t>(rate) * seconds;
    std::vector<std::complex<float>> band(count);
    std::mt19937 random(2026);
    std::normal_distribution<float> noise(0, 0.0015f);  // about -84 dBFS in each 47 Hz bin of the spectrum
    for (auto& s : band) s = {noise(random), noise(random)};

    // A station goes in only where it fits in the band with its side bands.
    const auto fits = [&](int hz) { return 2 * (std::abs(hz) + 3000) < rate; };
    Voice usbVoice(rate, 1), lsbVoice(rate, 2), amVoice(rate, 3);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate;
        const auto carrier = [&](int hz) { return std::polar(1.0, std::fmod(kTwoPi * hz * t, kTwoPi)); };
        std::complex<double> s = 0;
        s += Amplitude(-20) * (1 + 0.6 * std::sin(kTwoPi * 1000 * t)) * carrier(15000);
        const double chime = std::fmod(t, 2.0) < 1.0 ? 400 : 800;
        if (fits(-25000)) s += Amplitude(-26) * (1 + 0.5 * std::sin(kTwoPi * chime * t)) * carrier(-25000);
        const double voice = amVoice.Next();
        if (fits(35000)) s += Amplitude(-40) * (1 + std::clamp(2.0 * voice, -0.9, 0.9)) * carrier(35000);
        if (KeyDown(t)) s += Amplitude(-44) * carrier(-12000);
        band[n] += std::complex<float>(s);
    }
    // The SSB voices: the analytic voice moved up from the carrier (USB), or its mirror
    // image moved down (LSB).
    const auto addSsb = [&](Voice& voice, int offsetHz, float dbfs, bool upper) {
        const double amplitude = Amplitude(dbfs) / 0.5;  // the voice peaks near 0.5
        for (std::size_t n = 0; n < count; ++n) {
            const std::complex<double> z = voice.NextAnalytic();
            const double t = static_cast<double>(n) / rate;
            band[n] += std::complex<float>(amplitude * (upper ? z : std::conj(z)) *
                                           std::polar(1.0, std::fmod(kTwoPi * offsetHz * t, kTwoPi)));
        }
    };
    addSsb(usbVoice, 5000, -30, true);
    addSsb(lsbVoice, -7000, -36, false);
    return band;
}

}  // namespace varnox::demo
