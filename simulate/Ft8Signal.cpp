#include "simulate/Ft8Signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnox {

namespace {

constexpr double kBaud = 6.25;
constexpr double kBandwidthTime = 2.0;
constexpr double kCycleSeconds = 15;
constexpr double kStartSeconds = 0.5;

}  // namespace

Ft8Signal::Ft8Signal(const std::array<std::uint8_t, kFt8Symbols>& tones, double audioHz, double amplitude,
                     int sampleRate)
    : tones_(tones),
      audioHz_(audioHz),
      amplitude_(static_cast<float>(amplitude)),
      rate_(sampleRate),
      symbolSamples_(std::llround(sampleRate / kBaud)),
      cycleSamples_(std::llround(kCycleSeconds * sampleRate)),
      startSamples_(std::llround(kStartSeconds * sampleRate)),
      rampSamples_(symbolSamples_ / 8),
      pulse_(static_cast<std::size_t>(3 * symbolSamples_))
{
    // A rectangle of one symbol through the Gaussian filter: the difference of two error
    // functions, centred in the three symbols it reaches into.
    const double k = std::numbers::pi * std::sqrt(2 / std::numbers::ln2) * kBandwidthTime;
    for (std::size_t i = 0; i < pulse_.size(); ++i) {
        const double t = (static_cast<double>(i) - 1.5 * symbolSamples_) / symbolSamples_;  // in symbols
        pulse_[i] = static_cast<float>(0.5 * (std::erf(k * (t + 0.5)) - std::erf(k * (t - 0.5))));
    }
}

double Ft8Signal::Frequency(std::int64_t into) const
{
    // The symbol under way and its neighbours each add their tone through the pulse; before
    // the first and after the last, the end symbols stand in, so the ends are steady.
    const std::int64_t symbol = into / symbolSamples_;
    double tone = 0;
    for (std::int64_t s = symbol - 1; s <= symbol + 1; ++s) {
        const auto i = static_cast<std::size_t>(into - s * symbolSamples_ + symbolSamples_);
        tone += tones_[static_cast<std::size_t>(std::clamp<std::int64_t>(s, 0, kFt8Symbols - 1))] * pulse_[i];
    }
    return audioHz_ + kFt8ToneSpacingHz * tone;
}

void Ft8Signal::Add(std::int64_t firstSample, std::complex<float>* out, std::size_t n)
{
    const std::int64_t length = kFt8Symbols * symbolSamples_;
    const double radiansPerHz = 2 * std::numbers::pi / rate_;
    std::int64_t into = (firstSample % cycleSamples_) - startSamples_;
    for (std::size_t i = 0; i < n; ++i, ++into) {
        if (into >= cycleSamples_ - startSamples_)
            into -= cycleSamples_;
        if (into < 0 || into >= length)
            continue;
        float level = amplitude_;
        const std::int64_t edge = std::min(into, length - 1 - into);
        if (edge < rampSamples_)
            level *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (edge + 0.5) / rampSamples_));
        phase_ = std::remainder(phase_ + radiansPerHz * Frequency(into), 2 * std::numbers::pi);
        out[i] += std::polar(level, static_cast<float>(phase_));
    }
}

}  // namespace varnox
