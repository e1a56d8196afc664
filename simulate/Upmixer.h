// A transmitter moved into the receiver's band: from the emitters' rate up to the capture rate, then to its offset from the local oscillator.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace varnox {

// The interpolation filter, shared by every transmitter at one capture rate: a Kaiser
// low-pass that passes ±4.5 kHz flat (to 0.001 dB) and keeps the images of the emitters'
// rate (from 16 - 4.5 kHz on) 100 dB down, so that no station leaves copies of itself
// across the band. Polyphase: for each output sample only its phase's 16 taps are used.
class Interpolator {
public:
    static constexpr int kTapsPerPhase = 16;
    explicit Interpolator(int sampleRate);
    int Factor() const { return factor_; }
    // The taps of one phase, oldest input first, each given twice (for I and for Q).
    const float* Phase(int p) const { return taps_.data() + static_cast<std::size_t>(p) * 2 * kTapsPerPhase; }

private:
    int factor_;
    std::vector<float> taps_;
};

// One transmitter's path into the band: its samples at the emitters' rate go into
// Input(), AddTo interpolates them, turns them to the offset and adds them to the block.
// The oscillator is a phasor in float within a block, restarted from a phase kept in
// double at each block, so it neither drifts nor leaves spurs.
class Track {
public:
    Track(const Interpolator& interpolator, int sampleRate, std::size_t maxInput);
    void SetOffsetHz(double hz);
    void Clear();  // coming into view: no stale history
    std::complex<float>* Input() { return buffer_.data() + (Interpolator::kTapsPerPhase - 1); }
    // Adds the interpolated, shifted input of n samples: n * Factor() output samples.
    void AddTo(std::complex<float>* out, std::size_t n);

private:
    const Interpolator& interpolator_;
    int rate_;
    double hz_ = 0;
    double phase_ = 0;
    std::vector<std::complex<float>> buffer_;  // the last taps - 1 inputs, then the new ones
};

}  // namespace varnox
