#include "dsp/SyncAmDetector.h"

#include <algorithm>
#include <cmath>

#include "dsp/PhaseStep.h"

namespace varnox::dsp {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One-pole low-pass coefficient for a corner at hz.
float PoleFor(double hz, int rate) { return static_cast<float>(1.0 - std::exp(-2 * kPi * hz / rate)); }

// The two all-pass chains whose outputs differ by 90 degrees, to within 0.70 degrees from
// 30 Hz to 30 Hz short of half the sample rate (at 48 kHz; the band scales with the rate):
// the opposite sideband 44 dB down. Each figure is a section's coefficient before it is
// squared. The quadrature chain's output lags the in-phase chain's by 90 degrees with the
// one sample of delay in front of it.
constexpr std::array<double, 4> kInPhase = {0.4021921162426, 0.8561710882420, 0.9722909545651, 0.9952884791278};
constexpr std::array<double, 4> kQuadrature = {0.6923878, 0.9360654322959, 0.9882295226860, 0.9987488452737};

// The loop: natural frequency and damping. Until locked fast enough to pull in what the
// search leaves (under a bin) in well under 100 ms; locked, slower, so that noise and the
// modulation move its phase less.
constexpr double kFindingHz = 10;
constexpr double kLockedHz = 5;
constexpr double kDamping = 0.707;
// The phase detector's low-pass (two poles): 1 kHz of audio 40 dB down, and at the loop's
// own frequencies a delay of 3 ms, too little to matter.
constexpr double kPhaseHz = 100;
// The low-passes of the carrier: one scales the phase detector, one judges the lock.
constexpr double kCarrierHz = 20;
constexpr double kLockHz = 8;
// Locked: the carrier within 25 degrees of the oscillator and at least -12 dB of the
// channel's power (noise alone gives about -27 dB in a 6 kHz channel, -22 dB in 1 kHz).
constexpr float kLockCos = 0.906f;
constexpr float kLockShare = 0.063f;
constexpr double kSecondsToLock = 0.05;
constexpr double kSecondsToLose = 0.4;
// A carrier under the fading floor is not a reason to let the loop's gain run away: the
// detector is scaled by the carrier down to 30 dB below the channel's level, no further.
constexpr float kScaleFloor = 0.03f;
// A line found by the search is a carrier when it stands 10 dB above the other bins.
constexpr float kClearPeak = 10.0f;
// The DC blocker's corner.
constexpr double kHighPassHz = 30;

}  // namespace

float SyncAmDetector::AllpassChain::Run(float x)
{
    for (std::size_t s = 0; s < a.size(); ++s) {
        auto& st = state[s];
        const float y = a[s] * (x + st[3]) - st[1];
        st[1] = st[0];
        st[0] = x;
        st[3] = st[2];
        st[2] = y;
        x = y;
    }
    return x;
}

SyncAmDetector::SyncAmDetector(int channelRate)
    : rate_(channelRate),
      phaseAlpha_(PoleFor(kPhaseHz, channelRate)),
      carrierAlpha_(PoleFor(kCarrierHz, channelRate)),
      lockAlpha_(PoleFor(kLockHz, channelRate)),
      ticksToLock_(static_cast<int>(kSecondsToLock * channelRate / kTick)),
      ticksToLose_(static_cast<int>(kSecondsToLose * channelRate / kTick))
{
    const auto gains = [&](double hz, float& kp, float& ki) {
        const double wn = 2 * kPi * hz / channelRate;
        kp = static_cast<float>(2 * kDamping * wn);
        ki = static_cast<float>(wn * wn);
    };
    gains(kFindingHz, kpFinding_, kiFinding_);
    gains(kLockedHz, kpLocked_, kiLocked_);
    omegaMax_ = static_cast<float>(PhaseStepExact(HoldInHz, channelRate));

    for (std::size_t s = 0; s < 4; ++s) {
        inPhase_.a[s] = static_cast<float>(kInPhase[s] * kInPhase[s]);
        quadrature_.a[s] = static_cast<float>(kQuadrature[s] * kQuadrature[s]);
    }

    // Butterworth high-pass of the second order, by the bilinear transform.
    const double k = std::tan(kPi * kHighPassHz / channelRate);
    const double norm = 1 / (1 + std::sqrt(2.0) * k + k * k);
    hpB0_ = norm;
    hpB1_ = -2 * norm;
    hpB2_ = norm;
    hpA1_ = 2 * (k * k - 1) * norm;
    hpA2_ = (1 - std::sqrt(2.0) * k + k * k) * norm;

    for (int m = 0; m < kSearchLength; ++m)
        twiddle_[m] = std::polar(1.0f, static_cast<float>(-2 * kPi * m / kSearchLength));
    for (int n = 0; n < kSearchLength; ++n)
        hann_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * (n + 0.5) / kSearchLength));
}

void SyncAmDetector::Configure(const ListenSettings& settings)
{
    sideband_ = settings.mode == Mode::Sal   ? Sideband::Lower
                : settings.mode == Mode::Sah ? Sideband::Upper
                                             : Sideband::Both;
}

std::size_t SyncAmDetector::Process(std::span<const Complex> in, std::span<float> out)
{
    const std::size_t n = std::min(in.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float kp = lockedNow_ ? kpLocked_ : kpFinding_;
        const float ki = lockedNow_ ? kiLocked_ : kiFinding_;
        const float xr = in[i].real(), xi = in[i].imag();
        // The channel turned back by the oscillator: the carrier, when locked, at 0 Hz and
        // real. Written out: std::complex's operator* checks for infinities on every call.
        const float zr = xr * oscRe_ + xi * oscIm_;
        const float zi = xi * oscRe_ - xr * oscIm_;

        carrier1_ += carrierAlpha_ * (Complex(zr, zi) - carrier1_);
        carrier2_ += carrierAlpha_ * (carrier1_ - carrier2_);
        lock1_ += lockAlpha_ * (Complex(zr, zi) - lock1_);
        lock2_ += lockAlpha_ * (lock1_ - lock2_);
        const float power = xr * xr + xi * xi;
        power1_ += lockAlpha_ * (power - power1_);
        power2_ += lockAlpha_ * (power1_ - power2_);

        phase1_ += phaseAlpha_ * (Complex(zr, zi) - phase1_);
        phase2_ += phaseAlpha_ * (phase1_ - phase2_);

        // The phase detector: the quadrature part against the carrier's size, the sine of
        // the phase error however strong the carrier is. Through a low-pass first: with
        // one sideband filtered off, the other's quadrature part would turn the oscillator
        // at the audio's rate, and the phase modulation would be heard.
        const float error = std::clamp(phase2_.imag() * detectorScale_, -1.0f, 1.0f);
        omega_ = std::clamp(omega_ + ki * error, -omegaMax_, omegaMax_);
        const float step = omega_ + kp * error;
        // The oscillator turned by the step, by the series of cos and sin to the third
        // order (inside the loop an error of the step is corrected like any other), and its
        // length held at 1 by one Newton step.
        const float c = 1 - 0.5f * step * step;
        const float s = step - step * step * step * (1.0f / 6);
        float nr = oscRe_ * c - oscIm_ * s;
        float ni = oscRe_ * s + oscIm_ * c;
        const float fix = 1.5f - 0.5f * (nr * nr + ni * ni);
        oscRe_ = nr * fix;
        oscIm_ = ni * fix;

        float audio = zr;
        if (sideband_ != Sideband::Both) {
            // Upper: I - H{Q}; lower: I + H{Q}. The quadrature chain lags by 90 degrees.
            const float i = inPhase_.Run(zr);
            const float q = quadrature_.Run(quadratureDelay_);
            quadratureDelay_ = zi;
            audio = sideband_ == Sideband::Upper ? i - q : i + q;
        } else {
            // Keep the chains running, so that a change of sideband does not click.
            inPhase_.Run(zr);
            quadrature_.Run(quadratureDelay_);
            quadratureDelay_ = zi;
        }
        const double y = hpB0_ * audio + hpB1_ * hpX1_ + hpB2_ * hpX2_ - hpA1_ * hpY1_ - hpA2_ * hpY2_;
        hpX2_ = hpX1_;
        hpX1_ = audio;
        hpY2_ = hpY1_;
        hpY1_ = y;
        out[i] = static_cast<float>(y);

        if (!lockedNow_) SearchSample(in[i]);
        if (++sinceTick_ == kTick) {
            sinceTick_ = 0;
            Tick();
        }
    }
    locked_.store(lockedNow_, std::memory_order_relaxed);
    carrierHz_.store(static_cast<float>(omega_ * rate_ / (2 * kPi)), std::memory_order_relaxed);
    return n;
}

void SyncAmDetector::Tick()
{
    const float level = std::sqrt(power2_);
    const float carrier = std::max(std::abs(carrier2_), kScaleFloor * level);
    detectorScale_ = carrier > 0 ? 1 / carrier : 0;

    const float share = std::norm(lock2_) / std::max(power2_, 1e-30f);
    const float size = std::abs(lock2_);
    const bool good = share > kLockShare && size > 0 && lock2_.real() > kLockCos * size;
    goodTicks_ = good ? goodTicks_ + 1 : 0;
    badTicks_ = good ? 0 : badTicks_ + 1;
    if (!lockedNow_ && goodTicks_ >= ticksToLock_) lockedNow_ = true;
    if (lockedNow_ && badTicks_ >= ticksToLose_) {
        lockedNow_ = false;
        searchFilled_ = 0;
        decimPhase_ = 0;
        decimRising_ = decimFalling_ = decimRisingBefore_ = {};
    }
}

void SyncAmDetector::SearchSample(Complex x)
{
    // Output k of the decimator weighs block k-1 rising (1..32) and block k falling
    // (31..0): a triangle, two boxcars of 32 in a row.
    const float j = static_cast<float>(decimPhase_);
    decimRising_ += x * (j + 1);
    decimFalling_ += x * (kDecimation - 1 - j);
    if (++decimPhase_ < kDecimation) return;
    decimPhase_ = 0;
    search_[searchFilled_++] = decimRisingBefore_ + decimFalling_;
    decimRisingBefore_ = decimRising_;
    decimRising_ = decimFalling_ = {};
    if (searchFilled_ == kSearchLength) FinishSearch();
}

void SyncAmDetector::FinishSearch()
{
    searchFilled_ = 0;
    // The bins from -kSearchBins-1 to kSearchBins+1 (the outer two only for the
    // interpolation), through a Hann window.
    for (int m = 0; m < kSearchLength; ++m) search_[m] *= hann_[m];
    std::array<float, 2 * kSearchBins + 3> power{};
    for (int b = 0; b < static_cast<int>(power.size()); ++b) {
        const int k = b - kSearchBins - 1;
        const int kMod = (k % kSearchLength + kSearchLength) % kSearchLength;
        float re = 0, im = 0;
        for (int m = 0, index = 0; m < kSearchLength; ++m, index = (index + kMod) % kSearchLength) {
            const float wr = search_[m].real(), wi = search_[m].imag();
            const float tr = twiddle_[index].real(), ti = twiddle_[index].imag();
            re += wr * tr - wi * ti;
            im += wr * ti + wi * tr;
        }
        power[b] = re * re + im * im;
    }
    int peak = 1;
    for (int b = 1; b < static_cast<int>(power.size()) - 1; ++b)
        if (power[b] > power[peak]) peak = b;
    double others = 0;
    int counted = 0;
    for (int b = 1; b < static_cast<int>(power.size()) - 1; ++b)
        if (std::abs(b - peak) > 2) {
            others += power[b];
            ++counted;
        }
    if (power[peak] <= 0 || power[peak] < kClearPeak * others / std::max(counted, 1)) return;

    // Between the bins by a parabola through the logarithms of the three around the peak:
    // for a Hann window good to a tenth of a bin, and the loop pulls in the rest.
    const double left = std::log(std::max(power[peak - 1], 1e-30f));
    const double centre = std::log(power[peak]);
    const double right = std::log(std::max(power[peak + 1], 1e-30f));
    const double curve = left - 2 * centre + right;
    const double delta = curve < 0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0.0;
    const double binHz = double(rate_) / (kDecimation * kSearchLength);
    const double hz = (peak - kSearchBins - 1 + delta) * binHz;
    // The loop pulls in what is within a bin of it by itself; a kick would only set it back.
    const double nowHz = omega_ * rate_ / (2 * kPi);
    if (std::abs(hz - nowHz) > binHz) omega_ = static_cast<float>(PhaseStepExact(hz, rate_));
}

}  // namespace varnox::dsp
