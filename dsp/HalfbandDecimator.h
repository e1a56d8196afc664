// From the I/Q's rate down by a power of two (192 or 96 kHz to the 48 kHz channel): halfband filters, one a halving.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace varnox::dsp {

// Each stage halves the rate through a linear-phase halfband low-pass, computed only for
// the samples it keeps: every other tap of a halfband filter is zero and the rest are
// symmetric, so a kept sample costs a quarter of the filter's length in multiplications
// (for I and Q each). The last stage, at twice the channel's rate, passes the channel's
// band flat (under 0.01 dB to 0.4 of its rate, 19.2 kHz at 48 kHz) and rejects what
// would fold back onto it by 80 dB; the stages before it need only keep the band from
// folding onto that, so they are short (90 dB).
//
// Made off the audio thread (it allocates); Process neither allocates nor waits.
class HalfbandDecimator {
public:
    // factor: 2, 4, 8..., any that Takes.
    explicit HalfbandDecimator(int factor);
    static bool Takes(int factor) { return factor >= 2 && (factor & (factor - 1)) == 0; }

    // Room the output needs for n input samples.
    std::size_t MaxOutput(std::size_t n) const { return n / factor_ + 1; }
    // Out may not be in. Returns the number of samples written.
    std::size_t Process(std::span<const std::complex<float>> in, std::span<std::complex<float>> out);
    // At the output rate.
    float DelaySamples() const;

private:
    struct Stage {
        Stage(int taps, double rejectionDb);
        // Appends n samples and writes the kept ones to out; returns how many.
        std::size_t Process(const std::complex<float>* in, std::size_t n, std::complex<float>* out);

        int taps;                 // 4k + 3: the outermost taps are not zero
        float centre = 0.5f;      // the middle tap
        std::vector<float> pair;  // pair[j] weighs the samples 2j + 1 either side of the middle
        std::vector<std::complex<float>> line;  // the last taps - 1 samples, then this run's
        std::size_t next;         // where in `line` the next kept sample's window ends
    };

    static constexpr std::size_t kRun = 1024;  // stages run over pieces of this many input samples
    int factor_;
    std::vector<Stage> stages_;
    std::vector<std::complex<float>> between_;  // one stage's output, the next one's input
};

}  // namespace varnox::dsp
