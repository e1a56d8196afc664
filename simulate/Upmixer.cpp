#include "simulate/Upmixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "simulate/Emitter.h"
#include "simulate/Kaiser.h"

namespace varnox {

namespace {

// The pass band's edge is the widest emitter's (AM, ±4.5 kHz), the stop band starts
// where the first image of that begins (16 - 4.5 kHz); the cut-off lies between.
constexpr double kCutoffHz = 8000;
constexpr double kStopBandDb = 100;

}  // namespace

Interpolator::Interpolator(int sampleRate) : factor_(sampleRate / kEmitterRate)
{
    const int length = factor_ * kTapsPerPhase;
    std::vector<double> h(static_cast<std::size_t>(length));
    const double cutoff = kCutoffHz / sampleRate;  // of the output rate
    const double centre = (length - 1) / 2.0;
    const double beta = KaiserBeta(kStopBandDb);
    for (int i = 0; i < length; ++i) {
        const double t = i - centre;
        const double sinc = t == 0 ? 1 : std::sin(2 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t * 2 * cutoff);
        // Gain factor_: filling factor_ - 1 zeros between the inputs divides the level by it.
        h[static_cast<std::size_t>(i)] = factor_ * 2 * cutoff * sinc * KaiserWindow(i, length, beta);
    }
    // Output sample m * factor_ + p takes h[t * factor_ + p] times input m - t; stored
    // oldest input first.
    taps_.resize(static_cast<std::size_t>(length) * 2);
    for (int p = 0; p < factor_; ++p)
        for (int j = 0; j < kTapsPerPhase; ++j) {
            const float tap = static_cast<float>(h[static_cast<std::size_t>((kTapsPerPhase - 1 - j) * factor_ + p)]);
            float* at = taps_.data() + static_cast<std::size_t>(p) * 2 * kTapsPerPhase + 2 * j;
            at[0] = tap;
            at[1] = tap;
        }
}

Track::Track(const Interpolator& interpolator, int sampleRate, std::size_t maxInput)
    : interpolator_(interpolator), rate_(sampleRate), buffer_(Interpolator::kTapsPerPhase - 1 + maxInput)
{
}

void Track::SetOffsetHz(double hz) { hz_ = hz; }

void Track::Clear() { std::fill(buffer_.begin(), buffer_.end(), std::complex<float>()); }

void Track::AddTo(std::complex<float>* out, std::size_t n)
{
    constexpr int taps = Interpolator::kTapsPerPhase;
    const int factor = interpolator_.Factor();
    const double step = 2 * std::numbers::pi * hz_ / rate_;
    float zr = static_cast<float>(std::cos(phase_)), zi = static_cast<float>(std::sin(phase_));
    const float wr = static_cast<float>(std::cos(step)), wi = static_cast<float>(std::sin(step));
    const float* in = reinterpret_cast<const float*>(buffer_.data());
    float* o = reinterpret_cast<float*>(out);
    for (std::size_t m = 0; m < n; ++m, in += 2) {
        for (int p = 0; p < factor; ++p, o += 2) {
            // Four partial sums, each (I, Q): the additions do not wait on each other.
            const float* h = interpolator_.Phase(p);
            float acc[8] = {};
            for (int j = 0; j < 2 * taps; j += 8)
                for (int k = 0; k < 8; ++k)
                    acc[k] += h[j + k] * in[j + k];
            const float ar = acc[0] + acc[2] + acc[4] + acc[6];
            const float ai = acc[1] + acc[3] + acc[5] + acc[7];
            o[0] += ar * zr - ai * zi;
            o[1] += ar * zi + ai * zr;
            const float nr = zr * wr - zi * wi;
            zi = zr * wi + zi * wr;
            zr = nr;
        }
    }
    phase_ = std::remainder(phase_ + step * static_cast<double>(n * factor), 2 * std::numbers::pi);
    // The newest inputs are the next block's history.
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(n), buffer_.begin() + static_cast<std::ptrdiff_t>(n + taps - 1),
              buffer_.begin());
}

}  // namespace varnox
