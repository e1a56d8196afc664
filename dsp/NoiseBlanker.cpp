#include "dsp/NoiseBlanker.h"

#include <algorithm>
#include <cmath>

namespace varnox::dsp {
namespace {
// The guard on each side of an impulse: its flanks, as a sound card's anti-alias filter
// spreads a few µs, reach about 10 µs out. At least a sample at any rate.
constexpr double kGuardSeconds = 10e-6;
// The running mean's time: long against an impulse, short against a station fading or
// the receiver being tuned.
constexpr double kMeanSeconds = 2e-3;
// The longest impulse: a run over the threshold longer than this is a station that came
// up (or the first signal after silence), and its level becomes the mean at once.
constexpr double kLongestImpulseSeconds = 100e-6;
// The mean never falls below -130 dBFS.
constexpr float kMeanFloor = 1e-13f;
// Stations do not change their frequencies within a millisecond: a predictor fitted at
// one gap still carries them across the next.
constexpr double kFitSeconds = 1e-3;

float MeanPower(std::span<const Complex> samples)
{
    double sum = 0;
    for (const auto& s : samples) sum += std::norm(s);
    return static_cast<float>(sum / samples.size());
}
}  // namespace

NoiseBlanker::NoiseBlanker(int sampleRate)
    : guard_(std::clamp(static_cast<int>(std::lround(sampleRate * kGuardSeconds)), 1, kMaxGuard)),
      meanStep_(static_cast<float>(1.0 / (kMeanSeconds * sampleRate))),
      longestImpulse_(std::max(3, static_cast<int>(kLongestImpulseSeconds * sampleRate))),
      fitLifetime_(static_cast<std::int64_t>(kFitSeconds * sampleRate))
{
}

void NoiseBlanker::Configure(const ListenSettings& settings)
{
    const auto& blanker = settings.blanker;
    if (blanker.on && !on_) {
        // The band may have changed while it was off: everything is measured afresh.
        std::fill(std::begin(delay_), std::end(delay_), Complex{});
        std::fill(std::begin(past_), std::end(past_), Complex{});
        remaining_ = 0;
        over_ = 0;
        mean_ = 0;
        fittedAt_ = clock_ - fitLifetime_;
    }
    on_ = blanker.on;
    threshold_ = std::pow(10.0f, std::max(0.0f, blanker.thresholdDb) / 10.0f);
}

void NoiseBlanker::FitPredictor()
{
    // Burg's method: at each order the reflection that leaves the least error forwards
    // and backwards together. Every reflection stays below 1 in size, so the filter's
    // poles stay inside the unit circle and a fill never grows. In double: it runs once
    // for a gap, and its sums span the band's whole dynamic range.
    using C = std::complex<double>;
    C forward[kPast], backward[kPast];
    for (unsigned n = 0; n < kPast; ++n) forward[n] = backward[n] = C(past_[(pastPos_ + n) & kPastMask]);
    C a[kOrder + 1] = {1.0};
    for (unsigned m = 1; m <= kOrder; ++m) {
        C num = 0;
        double den = 0;
        for (unsigned n = m; n < kPast; ++n) {
            num += forward[n] * std::conj(backward[n - 1]);
            den += std::norm(forward[n]) + std::norm(backward[n - 1]);
        }
        const C k = den > 0 ? -2.0 * num / den : C(0);
        C previous[kOrder + 1];
        std::copy(std::begin(a), std::end(a), previous);
        for (unsigned i = 1; i <= m; ++i) a[i] = previous[i] + k * std::conj(previous[m - i]);
        for (unsigned n = kPast - 1; n >= m; --n) {
            const C f = forward[n], b = backward[n - 1];
            forward[n] = f + k * b;
            backward[n] = b + std::conj(k) * f;
        }
    }
    for (unsigned i = 0; i < kOrder; ++i) coefficients_[i] = Complex(-a[i + 1]);
}

std::size_t NoiseBlanker::Process(std::span<const Complex> in, std::span<Complex> out)
{
    if (!on_) {
        if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
        return in.size();
    }
    // A handful of operations a sample outside the gaps: this runs on every sample of
    // the I/Q. The span of a blanking (guard, impulse, guard) starts at the output that
    // leaves when the impulse comes in, since the output is `guard_` samples behind.
    const int span = 2 * guard_ + 1;
    const float threshold = threshold_, step = meanStep_;
    float mean = mean_;
    if (mean == 0 && !in.empty()) mean = std::max(kMeanFloor, MeanPower(in));
    int remaining = remaining_, over = over_;
    unsigned pos = delayPos_;
    std::uint64_t blanked = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Complex x = in[i];
        const float power = x.real() * x.real() + x.imag() * x.imag();
        const float limit = threshold * mean;
        if (power > limit) {
            const std::int64_t now = clock_ + static_cast<std::int64_t>(i);
            if (remaining == 0 && now - fittedAt_ >= fitLifetime_) {
                FitPredictor();
                fittedAt_ = now;
            }
            remaining = span;
            if (++over > longestImpulse_) {
                mean = power;  // the new level
                remaining = over = 0;
            }
        } else {
            over = 0;
        }
        mean = std::max(kMeanFloor, mean + step * (std::min(power, threshold * mean) - mean));
        Complex y = delay_[pos];
        delay_[pos] = x;
        if (++pos == static_cast<unsigned>(guard_)) pos = 0;
        if (remaining > 0) {
            // Written out: std::complex's operator* checks for infinities on every call.
            float re = 0, im = 0;
            for (unsigned k = 0; k < kOrder; ++k) {
                const Complex c = coefficients_[k], p = past_[(pastPos_ - 1 - k) & kPastMask];
                re += c.real() * p.real() - c.imag() * p.imag();
                im += c.real() * p.imag() + c.imag() * p.real();
            }
            y = {re, im};
            --remaining;
            ++blanked;
        }
        out[i] = y;
        past_[pastPos_++ & kPastMask] = y;
    }
    clock_ += static_cast<std::int64_t>(in.size());
    mean_ = mean;
    remaining_ = remaining;
    over_ = over;
    delayPos_ = pos;
    if (blanked) blankedTotal_.fetch_add(blanked, std::memory_order_relaxed);
    return in.size();
}

}  // namespace varnox::dsp
