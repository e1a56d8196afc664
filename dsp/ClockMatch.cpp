/*
 * Turns an output buffer's fill into a resampling ratio, and applies a ratio to real or complex
 * samples. ClockMatch averages the fill to choose a level, then steers on the smoothed error.
 * NudgedResampler holds one liquid object, real or complex, for its lifetime. The two share only
 * the correction limit; the caller carries the ratio from Update to SetRatio.
 */
#include "dsp/ClockMatch.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

namespace varnox::dsp {
namespace {

constexpr double kSmoothingSeconds = 2.0;
constexpr double kSettleSeconds = 2.0;
constexpr double kIntegrateWithinSeconds = 0.010;
constexpr double kNaturalRadPerSecond = 0.07;
constexpr double kIntegralGain = kNaturalRadPerSecond * kNaturalRadPerSecond;
constexpr double kProportionalGain = 2 * kNaturalRadPerSecond;  // damping 1
constexpr double kLimit = ClockMatch::kLimitPpm * 1e-6;

// Semi-length 12 and 256 branches: the interpolated filter is flat to 20 kHz and its
// images sit 80 dB down, well under what a decoder or an ear would notice.
constexpr unsigned kSemiLength = 12;
constexpr float kCutoff = 0.45f;
constexpr float kStopbandDb = 80.0f;
constexpr unsigned kBranches = 256;

}  // namespace

ClockMatch::ClockMatch(int rate, double lowestLevelFrames, double highestLevelFrames)
    : rate_(rate), lowest_(lowestLevelFrames), highest_(highestLevelFrames)
{}

// level_ and smoothed_ keep their old values until the new measurement ends; Update reads neither
// before then.
void ClockMatch::Reset()
{
    settling_ = 0;
    sum_ = 0;
    integral_ = 0;
    correction_ = 0;
}

double ClockMatch::Update(double fillFrames, std::size_t frames)
{
    const double dt = static_cast<double>(frames) / rate_;
    if (settling_ < kSettleSeconds) {
        settling_ += dt;
        sum_ += fillFrames * dt;
        if (settling_ >= kSettleSeconds) {
            level_ = std::clamp(sum_ / settling_, lowest_, highest_);
            // Starts from the unclamped mean, so a fill outside the bounds shows as an error at
            // once and is steered towards the nearer bound.
            smoothed_ = sum_ / settling_;
        }
        return Ratio();
    }
    smoothed_ += std::min(1.0, dt / kSmoothingSeconds) * (fillFrames - smoothed_);
    const double error = (smoothed_ - level_) / rate_;  // seconds of audio too many
    if (std::abs(error) < kIntegrateWithinSeconds)
        integral_ = std::clamp(integral_ + kIntegralGain * error * dt, -kLimit, kLimit);
    // A fill 240 frames high at 48 kHz is 0.005 s; times 0.14 that is 0.0007, so with no integral
    // the ratio is 0.9993 and the fill sinks.
    correction_ = std::clamp(integral_ + kProportionalGain * error, -kLimit, kLimit);
    return Ratio();
}

NudgedResampler::NudgedResampler(bool complexSamples)
{
    if (complexSamples)
        complex_ = resamp_crcf_create(1.0f, kSemiLength, kCutoff, kStopbandDb, kBranches);
    else
        real_ = resamp_rrrf_create(1.0f, kSemiLength, kCutoff, kStopbandDb, kBranches);
}

NudgedResampler::~NudgedResampler()
{
    if (real_) resamp_rrrf_destroy(real_);
    if (complex_) resamp_crcf_destroy(complex_);
}

void NudgedResampler::SetRatio(double ratio)
{
    // MaxOutput relies on this clamp: output grows by 0.2 % at most, while n / 256 leaves about
    // 0.39 %.
    const auto r = static_cast<float>(std::clamp(ratio, 1 - kLimit, 1 + kLimit));
    if (real_) resamp_rrrf_set_rate(real_, r);
    if (complex_) resamp_crcf_set_rate(complex_, r);
}

void NudgedResampler::Reset()
{
    if (real_) resamp_rrrf_reset(real_);
    if (complex_) resamp_crcf_reset(complex_);
}

std::size_t NudgedResampler::Process(std::span<const float> in, std::span<float> out)
{
    // Returns 0 with the filter untouched if built for complex samples or short of room: 1024
    // frames need 1032.
    if (!real_ || out.size() < MaxOutput(in.size())) return 0;
    unsigned written = 0;
    resamp_rrrf_execute_block(real_, const_cast<float*>(in.data()), static_cast<unsigned>(in.size()), out.data(),
                              &written);
    return written;
}

std::size_t NudgedResampler::Process(std::span<const std::complex<float>> in, std::span<std::complex<float>> out)
{
    if (!complex_ || out.size() < MaxOutput(in.size())) return 0;
    unsigned written = 0;
    auto* x = reinterpret_cast<liquid_float_complex*>(const_cast<std::complex<float>*>(in.data()));
    resamp_crcf_execute_block(complex_, x, static_cast<unsigned>(in.size()),
                              reinterpret_cast<liquid_float_complex*>(out.data()), &written);
    return written;
}

}  // namespace varnox::dsp
