#include "dsp/HalfbandDecimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnox::dsp {
namespace {

// Kaiser's estimate of the length a windowed design needs for `attenuationDb` over a
// transition `width` (in cycles a sample), rounded up to 4k + 3 taps.
int HalfbandTaps(double attenuationDb, double width)
{
    const int estimate = static_cast<int>(std::ceil((attenuationDb - 7.95) / (14.36 * width))) + 1;
    int taps = 3;
    while (taps < estimate) taps += 4;
    return taps;
}

double KaiserBeta(double attenuationDb)
{
    if (attenuationDb > 50) return 0.1102 * (attenuationDb - 8.7);
    if (attenuationDb > 21) return 0.5842 * std::pow(attenuationDb - 21, 0.4) + 0.07886 * (attenuationDb - 21);
    return 0;
}

// The channel's band, as a fraction of the rate after the last halving, kept flat.
constexpr double kPassband = 0.4;
// The windowed design's ripple equals its rejection, so 80 dB also keeps the passband
// flat to 0.001 dB. The stages before the last run over few taps whatever they reject
// (their transition is wide), so they reject more: at least what the general resampler
// did at the edge of their band.
constexpr double kRejectionDb = 80;
constexpr double kEarlyRejectionDb = 90;

}  // namespace

HalfbandDecimator::Stage::Stage(int tapCount, double rejectionDb)
    : taps(tapCount), pair((tapCount + 1) / 4), line(tapCount - 1 + kRun)
{
    // The ideal halfband low-pass, sin(pi n / 2) / (pi n), under a Kaiser window: at odd
    // n from the middle it is +-1 / (pi n), at even n zero, in the middle 1/2.
    const int half = (taps - 1) / 2;
    const double beta = KaiserBeta(rejectionDb);
    const double norm = std::cyl_bessel_i(0.0, beta);
    double sum = 0.5;
    for (std::size_t j = 0; j < pair.size(); ++j) {
        const int n = 2 * static_cast<int>(j) + 1;
        const double r = static_cast<double>(n) / half;
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1 - r * r)) / norm;
        const double ideal = (j % 2 == 0 ? 1.0 : -1.0) / (std::numbers::pi * n);
        pair[j] = static_cast<float>(ideal * w);
        sum += 2 * ideal * w;
    }
    // Unity gain at 0 Hz exactly.
    centre = static_cast<float>(0.5 / sum);
    for (float& p : pair) p = static_cast<float>(p / sum);
    next = static_cast<std::size_t>(taps - 1);
}

std::size_t HalfbandDecimator::Stage::Process(const std::complex<float>* in, std::size_t n, std::complex<float>* out)
{
    const std::size_t held = static_cast<std::size_t>(taps - 1);
    std::copy(in, in + n, line.begin() + static_cast<std::ptrdiff_t>(held));
    const std::size_t end = held + n;
    const std::size_t half = held / 2;
    std::size_t written = 0;
    // Real taps on complex samples, as plain sums of I and of Q: std::complex's operators
    // would not let the compiler keep the sums in registers.
    const float* x = reinterpret_cast<const float*>(line.data());
    for (; next < end; next += 2) {
        const std::size_t middle = next - half;
        float re = centre * x[2 * middle];
        float im = centre * x[2 * middle + 1];
        for (std::size_t j = 0; j < pair.size(); ++j) {
            const std::size_t before = 2 * (middle - 2 * j - 1);
            const std::size_t after = 2 * (middle + 2 * j + 1);
            re += pair[j] * (x[before] + x[after]);
            im += pair[j] * (x[before + 1] + x[after + 1]);
        }
        out[written++] = {re, im};
    }
    // Keep the last taps - 1 samples for the next run.
    std::copy(line.begin() + static_cast<std::ptrdiff_t>(end - held), line.begin() + static_cast<std::ptrdiff_t>(end),
              line.begin());
    next -= end - held;
    return written;
}

HalfbandDecimator::HalfbandDecimator(int factor) : factor_(factor), between_(kRun)
{
    // Stage k (from the last) halves from 2^(k+1) times the channel's rate; the band must
    // stay clear up to the rate after it less the passband, where it would fold onto the
    // band after every later stage has filtered it.
    int stagesLeft = 0;
    for (int f = factor; f > 1; f /= 2) ++stagesLeft;
    for (int k = stagesLeft - 1; k >= 0; --k) {
        const double inRate = std::pow(2.0, k + 1);  // in channel rates
        const double width = (inRate / 2 - kPassband) / inRate - kPassband / inRate;
        const double rejectionDb = k == 0 ? kRejectionDb : kEarlyRejectionDb;
        stages_.emplace_back(HalfbandTaps(rejectionDb, width), rejectionDb);
    }
}

std::size_t HalfbandDecimator::Process(std::span<const std::complex<float>> in, std::span<std::complex<float>> out)
{
    std::size_t written = 0;
    for (std::size_t done = 0; done < in.size();) {
        const std::size_t piece = std::min(kRun, in.size() - done);
        const std::complex<float>* from = in.data() + done;
        std::size_t n = piece;
        for (std::size_t s = 0; s < stages_.size(); ++s) {
            // Stages write in place into the buffer between them; the last one into out.
            std::complex<float>* to = s + 1 == stages_.size() ? out.data() + written : between_.data();
            n = stages_[s].Process(from, n, to);
            from = to;
        }
        written += n;
        done += piece;
    }
    return written;
}

float HalfbandDecimator::DelaySamples() const
{
    // Each stage delays by half its length at its input rate.
    double delay = 0;
    double rate = 1;  // the input's, relative to the output's factor
    for (const Stage& s : stages_) {
        delay += (s.taps - 1) / 2.0 / factor_ * rate;
        rate *= 2;
    }
    return static_cast<float>(delay);
}

}  // namespace varnox::dsp
