// Synthetic I/Q and measurements of audio for the listening path's tests.
#pragma once

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/ListenChain.h"
#include "dsp/Spectrum.h"

namespace varnox::test {

using IqBuffer = std::vector<std::complex<float>>;
constexpr double kTwoPi = 6.283185307179586;

// The phase of a tone at sample n, wrapped in double: a float cannot hold a phase of
// thousands of radians to better than a few milliradians, which is a noise floor at -50 dB.
inline float Phase(double hz, std::size_t n, int rate, double start = 0)
{
    return static_cast<float>(std::remainder(start + kTwoPi * hz * static_cast<double>(n) / rate, kTwoPi));
}

// A complex tone at hz (relative to the centre), added to iq.
inline void AddTone(IqBuffer& iq, int rate, double hz, double amplitude, double phase = 0)
{
    for (std::size_t n = 0; n < iq.size(); ++n)
        iq[n] += std::polar<float>(static_cast<float>(amplitude), Phase(hz, n, rate, phase));
}

// An AM station: carrier at hz, modulated by a tone of toneHz with depth m.
inline void AddAm(IqBuffer& iq, int rate, double hz, double amplitude, double toneHz, double m)
{
    for (std::size_t n = 0; n < iq.size(); ++n) {
        const double envelope = amplitude * (1 + m * std::cos(Phase(toneHz, n, rate)));
        iq[n] += std::polar<float>(static_cast<float>(envelope), Phase(hz, n, rate));
    }
}

inline void AddNoise(IqBuffer& iq, double rms, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0, static_cast<float>(rms / std::sqrt(2.0)));
    for (auto& s : iq) s += std::complex<float>(gauss(random), gauss(random));
}

// Runs I/Q through the chain in blocks of 10 ms, as the engine does; returns the audio.
inline std::vector<float> Listen(dsp::ListenChain& chain, const IqBuffer& iq)
{
    std::vector<float> audio;
    std::vector<float> block(chain.MaxAudioFrames(chain.SampleRate() / 100));
    for (std::size_t i = 0; i < iq.size(); i += chain.SampleRate() / 100) {
        const std::size_t n = std::min<std::size_t>(chain.SampleRate() / 100, iq.size() - i);
        const std::size_t got = chain.Process({iq.data() + i, n}, block);
        audio.insert(audio.end(), block.begin(), block.begin() + got);
    }
    return audio;
}

// The audio's spectrum (bins of about 6 Hz) in dB, positive frequencies only, index = Hz / BinHz.
struct AudioSpectrum {
    std::vector<float> db;
    double binHz;
    // The strongest bin within ±spanHz of hz.
    float At(double hz, double spanHz = 20) const
    {
        float best = -300;
        for (std::size_t k = 0; k < db.size(); ++k)
            if (std::abs(k * binHz - hz) <= spanHz) best = std::max(best, db[k]);
        return best;
    }
    // The strongest bin farther than excludeHz from hz, above minHz.
    float StrongestApartFrom(double hz, double excludeHz, double minHz = 30) const
    {
        float best = -300;
        for (std::size_t k = 0; k < db.size(); ++k) {
            const double f = k * binHz;
            if (f >= minHz && std::abs(f - hz) > excludeHz) best = std::max(best, db[k]);
        }
        return best;
    }
};

inline AudioSpectrum AnalyseAudio(const std::vector<float>& audio, std::size_t skip)
{
    // One frame over all of it (at least one transform long).
    std::vector<std::complex<float>> asComplex(audio.begin() + skip, audio.end());
    const int rate = dsp::ListenChain::kAudioRate;
    const int count = static_cast<int>(std::max<std::size_t>(asComplex.size(), 8192));
    dsp::Spectrum spectrum(rate, (rate + count - 1) / count, 8192, 1.0f);
    spectrum.process(asComplex);
    const auto& frame = spectrum.Latest();
    AudioSpectrum result;
    result.binHz = double(dsp::ListenChain::kAudioRate) / frame.dbfs.size();
    result.db.assign(frame.dbfs.begin() + frame.dbfs.size() / 2, frame.dbfs.end());
    return result;
}

// The frequency of a steady tone, from its zero crossings (interpolated), to far better than 1 Hz over a second.
inline double ToneFrequency(const std::vector<float>& audio, std::size_t skip, int rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t n = skip + 1; n < audio.size(); ++n) {
        if (audio[n - 1] < 0 && audio[n] >= 0) {
            const double t = (n - 1) + audio[n - 1] / (audio[n - 1] - audio[n]);
            if (first < 0) first = t; else ++crossings;
            last = t;
        }
    }
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

}  // namespace varnox::test
