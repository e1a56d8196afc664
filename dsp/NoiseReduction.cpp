#include "dsp/NoiseReduction.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/FftwPlanner.h"

namespace varnox::dsp {
namespace {
constexpr double kPi = 3.14159265358979323846;

constexpr double kFadeSeconds = 0.005;
constexpr double kMaxDepthDb = 30;  // the floor at strength 1

// The noise tracker (speech presence probability), with its times in seconds so that
// they hold at any frame rate. A bin counts as speech when it stands 15 dB over the
// noise; the noise follows what is not speech over 70 ms; a bin that has looked like
// speech for longer than 150 ms is taken as noise all the same, a little, so that a
// steady rise is not held off for ever.
constexpr float kSpeechOverNoise = 31.62f;  // 15 dB
constexpr double kNoiseSeconds = 0.072;
constexpr double kStuckSeconds = 0.152;
constexpr float kStuck = 0.99f;
// The minimum under it: the power smoothed over 50 ms, its minimum over the last second
// (five windows of 0.2 s). For noise alone that minimum sits 3 dB under the noise.
constexpr double kSmoothSeconds = 0.05;
constexpr int kWindows = 5;
constexpr double kWindowSeconds = 0.2;
// The gain: decision-directed a-priori SNR, not under -25 dB, from the a-posteriori SNR
// smoothed over three bins (a harmonic spreads over the window's main lobe anyway, and
// the smoothing halves the spread that noise gives the estimate).
constexpr float kDecisionDirected = 0.98f;
constexpr float kLeastPrioriSnr = 0.00316f;
// The rule is worked out against half the estimated noise. Against all of it, the
// decision-directed estimate collapses for speech a few dB over the noise and the rule
// takes most of it: the voice came out 5-7 dB more distorted than under an ideal gain,
// while the hiss between its harmonics was taken further down than the ideal gain takes
// it. Where no speech is, the presence weighting below holds the gain at the floor.
constexpr float kUnderSubtraction = 0.5f;
// Where speech is: the a-priori SNR averaged over seven bins (440 Hz) and two frames,
// from 0 at -5 dB to sure at +2 dB. A bin that noise alone lifts for a moment is outvoted
// by its neighbours, so the hiss between words sits evenly at the floor instead of
// twittering; speech lifts a whole stretch of bins for a syllable.
constexpr int kPresenceHalfWidth = 3;
constexpr float kPresenceKeep = 0.5f;
constexpr float kNoSpeech = 0.3f;
constexpr float kSurelySpeech = 1.5f;
constexpr float kTiny = 1e-20f;

float Smoothing(double seconds, double framesPerSecond) { return static_cast<float>(std::exp(-1 / (seconds * framesPerSecond))); }

// The exponential integral E1, to a few parts in 10^5 (Abramowitz and Stegun 5.1.53, 5.1.56).
float ExpIntegral(float v)
{
    if (v < 1) {
        return -std::log(v) - 0.57721566f +
               v * (0.99999193f + v * (-0.24991055f + v * (0.05519968f + v * (-0.00976004f + v * 0.00107857f))));
    }
    return std::exp(-v) / v * ((v + 2.334733f) * v + 0.250621f) / ((v + 3.330657f) * v + 1.681534f);
}
}  // namespace

NoiseReduction::NoiseReduction(int audioRate)
    : fadeStep_(static_cast<float>(1 / (kFadeSeconds * audioRate))),
      framesPerSecond_(static_cast<double>(audioRate) / kHop),
      window_(kFrame),
      input_(kFrame),
      overlap_(kHop),
      ready_(kHop),
      noise_(kBins),
      presence_(kBins),
      smoothed_(kBins),
      minimum_(kBins),
      minima_(kBins * kWindows),
      lastClean_(kBins),
      gain_(kBins),
      power_(kBins),
      posteriori_(kBins),
      priori_(kBins),
      speechLikely_(kBins)
{
    // Periodic, so that the squares of two halves add to exactly 1.
    for (int n = 0; n < kFrame; ++n) window_[n] = static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(2 * kPi * n / kFrame)));
    std::lock_guard lock(FftwPlannerLock());
    time_ = fftwf_alloc_real(kFrame);
    bins_ = fftwf_alloc_complex(kBins);
    forward_ = fftwf_plan_dft_r2c_1d(kFrame, time_, static_cast<fftwf_complex*>(bins_), FFTW_ESTIMATE);
    inverse_ = fftwf_plan_dft_c2r_1d(kFrame, static_cast<fftwf_complex*>(bins_), time_, FFTW_ESTIMATE);
}

NoiseReduction::~NoiseReduction()
{
    std::lock_guard lock(FftwPlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(forward_));
    fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
    fftwf_free(time_);
    fftwf_free(bins_);
}

void NoiseReduction::Configure(const ListenSettings& settings)
{
    const auto& reduction = settings.noiseReduction;
    on_ = reduction.on;
    if (on_ && !running_) {
        Reset();
        running_ = true;
    }
    floor_ = static_cast<float>(std::pow(10.0, -kMaxDepthDb * std::clamp(reduction.strength, 0.0f, 1.0f) / 20));
}

void NoiseReduction::Reset()
{
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(overlap_.begin(), overlap_.end(), 0.0f);
    std::fill(ready_.begin(), ready_.end(), 0.0f);
    std::fill(lastClean_.begin(), lastClean_.end(), 0.0f);
    std::fill(presence_.begin(), presence_.end(), 0.0f);
    std::fill(speechLikely_.begin(), speechLikely_.end(), 0.0f);
    filled_ = 0;
    frames_ = 0;
    // The reduced audio starts from silence and comes 16 ms late: faded to only once it
    // has a whole frame behind it, so that its own start is never heard.
    warmUp_ = kFrame;
}

std::size_t NoiseReduction::Process(std::span<const float> in, std::span<float> out)
{
    if (!running_) {
        if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
        return in.size();
    }
    const float target = on_ ? 1.0f : 0.0f;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float x = in[i];
        input_[kHop + filled_] = x;
        if (++filled_ == kHop) {
            Frame();
            filled_ = 0;
        }
        const float reduced = ready_[filled_];
        if (warmUp_ > 0) --warmUp_;
        else mix_ = mix_ < target ? std::min(target, mix_ + fadeStep_) : std::max(target, mix_ - fadeStep_);
        out[i] = mix_ >= 1 ? reduced : mix_ * reduced + (1 - mix_) * x;
    }
    if (!on_ && mix_ <= 0) running_ = false;
    return in.size();
}

void NoiseReduction::Frame()
{
    for (int n = 0; n < kFrame; ++n) time_[n] = input_[n] * window_[n];
    fftwf_execute(static_cast<fftwf_plan>(forward_));
    Gains();
    auto* bins = static_cast<fftwf_complex*>(bins_);
    for (int k = 0; k < kBins; ++k) {
        bins[k][0] *= gain_[k];
        bins[k][1] *= gain_[k];
    }
    fftwf_execute(static_cast<fftwf_plan>(inverse_));
    // FFTW's inverse leaves the frame kFrame times too large.
    constexpr float scale = 1.0f / kFrame;
    for (int n = 0; n < kHop; ++n) {
        ready_[n] = overlap_[n] + time_[n] * window_[n] * scale;
        overlap_[n] = time_[n + kHop] * window_[n + kHop] * scale;
    }
    std::copy(input_.begin() + kHop, input_.end(), input_.begin());
    ++frames_;
}

void NoiseReduction::Gains()
{
    const auto* bins = static_cast<const fftwf_complex*>(bins_);
    const float noiseKeep = Smoothing(kNoiseSeconds, framesPerSecond_);
    const float stuckKeep = Smoothing(kStuckSeconds, framesPerSecond_);
    const float smoothKeep = Smoothing(kSmoothSeconds, framesPerSecond_);
    const int window = std::max(1, static_cast<int>(kWindowSeconds * framesPerSecond_));
    const bool windowEnds = frames_ % window == window - 1;
    const int slot = frames_ / window % kWindows;
    const float speechFactor = 1 + kSpeechOverNoise, speechShare = kSpeechOverNoise / (1 + kSpeechOverNoise);

    // The noise in each bin, and the a-posteriori SNR against it.
    for (int k = 0; k < kBins; ++k) {
        const float power = bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1] + kTiny;
        power_[k] = power;
        // The first frame after a start holds half silence; the second is taken as noise.
        if (frames_ <= 1) {
            noise_[k] = smoothed_[k] = minimum_[k] = power;
            std::fill_n(minima_.begin() + k * kWindows, kWindows, power);
        }

        // The minimum of the smoothed power over the last second.
        smoothed_[k] = smoothKeep * smoothed_[k] + (1 - smoothKeep) * power;
        minimum_[k] = std::min(minimum_[k], smoothed_[k]);
        float* minima = &minima_[k * kWindows];
        float lowest = minimum_[k];
        for (int w = 0; w < kWindows; ++w) lowest = std::min(lowest, minima[w]);
        if (windowEnds) {
            minima[slot] = minimum_[k];
            minimum_[k] = smoothed_[k];
        }

        // The noise, where speech is unlikely.
        float speech = 1 / (1 + speechFactor * std::exp(-power / noise_[k] * speechShare));
        presence_[k] = stuckKeep * presence_[k] + (1 - stuckKeep) * speech;
        if (presence_[k] > kStuck) speech = std::min(speech, kStuck);
        const float noiseNow = (1 - speech) * power + speech * noise_[k];
        noise_[k] = std::max(noiseKeep * noise_[k] + (1 - noiseKeep) * noiseNow, lowest);
        posteriori_[k] = power / noise_[k];
    }

    // The log-spectral-amplitude gain (MMSE-LSA), against half the noise.
    for (int k = 0; k < kBins; ++k) {
        const float around = 0.5f * posteriori_[k] + 0.25f * (posteriori_[std::max(0, k - 1)] + posteriori_[std::min(kBins - 1, k + 1)]);
        const float noise = kUnderSubtraction * noise_[k];
        const float posteriori = posteriori_[k] / kUnderSubtraction;
        const float priori = std::max(kDecisionDirected * lastClean_[k] / noise +
                                          (1 - kDecisionDirected) * std::max(around / kUnderSubtraction - 1, 0.0f),
                                      kLeastPrioriSnr);
        const float share = priori / (1 + priori);
        const float v = std::max(share * posteriori, 1e-8f);
        const float gain = v > 20 ? share : std::min(1.0f, share * std::exp(0.5f * ExpIntegral(v)));
        lastClean_[k] = gain * gain * power_[k];
        gain_[k] = std::max(gain, floor_);
        priori_[k] = priori * kUnderSubtraction;  // against the whole noise
    }

    // Weighted by where speech is: the gain where it is, the floor where it is not, and
    // between the two geometrically.
    const float logFloor = std::log(floor_);
    for (int k = 0; k < kBins; ++k) {
        const int a = std::max(0, k - kPresenceHalfWidth), b = std::min(kBins - 1, k + kPresenceHalfWidth);
        float local = 0;
        for (int j = a; j <= b; ++j) local += priori_[j];
        local /= static_cast<float>(b - a + 1);
        speechLikely_[k] = kPresenceKeep * speechLikely_[k] + (1 - kPresenceKeep) * local;
        const float p = std::clamp((speechLikely_[k] - kNoSpeech) / (kSurelySpeech - kNoSpeech), 0.0f, 1.0f);
        if (p < 1) gain_[k] = std::exp(p * std::log(gain_[k]) + (1 - p) * logFloor);
    }
}

}  // namespace varnox::dsp
