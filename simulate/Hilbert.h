// A real signal made analytic (positive frequencies only), for putting a voice on one side band.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace varnox {

// An FIR Hilbert transformer of 193 taps (Kaiser window), its real part the input delayed
// to match: from 200 Hz to fs/2 - 300 Hz the other side band stays 70 dB down, better
// than a transmitter's filter keeps it. The voices given to it start at 300 Hz.
class HilbertTransformer {
public:
    HilbertTransformer();
    void Process(const float* in, std::complex<float>* out, std::size_t n);

private:
    static constexpr std::size_t kHalf = 96;
    std::vector<float> taps_;     // the odd taps right of the centre: 1, 3, 5, ...; the left ones are their negatives
    std::vector<float> history_;  // the last 2 * kHalf + 1 inputs, twice over so that a window is always contiguous
    std::size_t at_ = 0;
};

}  // namespace varnox
