// One FT8 transmission on the 15-second UTC cycle: eight tones of Gaussian-smoothed frequency shift keying.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulate/Band.h"

namespace varnox {

// The 79 channel symbols at 6.25 baud, each a tone 6.25 Hz above tone 0, the frequency
// moving from tone to tone through a Gaussian filter of bandwidth-time 2, so that the
// signal stays within its 50 Hz. The transmission starts half a second into each cycle
// of 15 s (UTC: 00, 15, 30, 45 s past the minute), lasts 12.64 s, and rises and falls
// over an eighth of a symbol at its ends. Its phase runs on without a jump.
class Ft8Signal {
public:
    Ft8Signal(const std::array<std::uint8_t, kFt8Symbols>& tones, double audioHz, double amplitude, int sampleRate);

    // Adds the signal to out for the samples numbered from firstSample, counted at the
    // sample rate from 1970-01-01 00:00 UTC.
    void Add(std::int64_t firstSample, std::complex<float>* out, std::size_t n);

private:
    double Frequency(std::int64_t intoTransmission) const;

    std::array<std::uint8_t, kFt8Symbols> tones_;
    double audioHz_;
    float amplitude_;
    int rate_;
    std::int64_t symbolSamples_;
    std::int64_t cycleSamples_;
    std::int64_t startSamples_;
    std::int64_t rampSamples_;
    std::vector<float> pulse_;  // a symbol's share of the frequency over three symbols
    double phase_ = 0;
};

}  // namespace varnox
