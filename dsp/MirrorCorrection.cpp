#include "dsp/MirrorCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace varnox::dsp {
namespace {

constexpr int L = MirrorState::kTaps;
constexpr int D = MirrorState::kDelay;
constexpr int kHistory = L - 1;
constexpr int kLanes = 8;  // outputs computed side by side: the compiler keeps them in vector registers

MirrorState Empty(int sampleRate)
{
    MirrorState state;
    state.sampleRate = sampleRate;
    return state;
}

// The listener's flat error, undone: with Q = g (sin(wt) cos(phi) + cos(wt) sin(phi)) for
// I = cos(wt), the true Q is Q / (g cos(phi)) - I tan(phi). Beyond 20 dB or 45 degrees no
// receiver is meant; the limits keep the division sound.
MirrorState::Taps ManualTaps(float gainDb, float phaseDeg)
{
    const double g = std::pow(10.0, std::clamp(gainDb, -20.0f, 20.0f) / 20.0);
    const double phi = std::clamp(phaseDeg, -45.0f, 45.0f) * std::numbers::pi / 180;
    MirrorState::Taps taps{};
    taps[D] = {static_cast<float>((1 / (g * std::cos(phi)) - 1) / 2), static_cast<float>(-std::tan(phi) / 2)};
    return taps;
}

}  // namespace

MirrorCorrection::MirrorCorrection(int sampleRate, std::size_t maxBlock)
    : sampleRate_(sampleRate),
      maxBlock_(std::max<std::size_t>(maxBlock, 1)),
      estimator_(sampleRate),
      historyI_(maxBlock_ + kHistory),
      historyQ_(maxBlock_ + kHistory),
      exports_(Empty(sampleRate)),
      imports_(Empty(sampleRate)),
      rejectionDb_(std::numeric_limits<float>::quiet_NaN())
{
}

void MirrorCorrection::Configure(const ListenSettings& settings)
{
    mode_ = settings.mirror.mode;
    manual_ = ManualTaps(settings.mirror.gainDb, settings.mirror.phaseDeg);
    UseTaps(mode_ == MirrorMode::Manual ? manual_ : learned_);
    if (mode_ == MirrorMode::Off) rejectionDb_.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
}

void MirrorCorrection::UseTaps(const MirrorState::Taps& taps)
{
    // Reversed, so the loop runs forward through the history; doubled, as the correction has it.
    for (int j = 0; j < L; ++j) {
        fromQ_[j] = 2 * taps[L - 1 - j].real();
        fromI_[j] = 2 * taps[L - 1 - j].imag();
    }
}

std::size_t MirrorCorrection::Process(std::span<const Complex> in, std::span<Complex> out)
{
    if (imports_.Update()) {
        estimator_.Restart(imports_.Front());
        learned_ = imports_.Front().taps;
        if (mode_ == MirrorMode::Automatic) UseTaps(learned_);
        Publish();
    }
    for (std::size_t done = 0; done < in.size();) {
        const std::size_t n = std::min(maxBlock_, in.size() - done);
        const Complex* from = in.data() + done;
        Complex* to = out.data() + done;
        if (mode_ == MirrorMode::Off) {
            if (to != from) std::copy(from, from + n, to);
            Remember(from, n);
        } else {
            estimator_.Feed(from, n);  // the I/Q as it came: `to` may be `from`
            Correct(from, to, n);
            if (estimator_.Due()) {
                if (mode_ == MirrorMode::Automatic) {
                    estimator_.Refine(learned_);
                    UseTaps(learned_);
                    Publish();
                } else {
                    estimator_.Measure(manual_);
                }
                rejectionDb_.store(estimator_.RejectionDb(), std::memory_order_relaxed);
            }
        }
        done += n;
    }
    return in.size();
}

// While Off, the history still follows the I/Q, so switching on starts without a jump.
void MirrorCorrection::Remember(const Complex* in, std::size_t n)
{
    const std::size_t keep = kHistory - std::min<std::size_t>(n, kHistory);
    std::memmove(historyI_.data(), historyI_.data() + kHistory - keep, keep * sizeof(float));
    std::memmove(historyQ_.data(), historyQ_.data() + kHistory - keep, keep * sizeof(float));
    for (std::size_t i = n - (kHistory - keep), j = keep; i < n; ++i, ++j) {
        historyI_[j] = in[i].real();
        historyQ_[j] = in[i].imag();
    }
}

void MirrorCorrection::Correct(const Complex* in, Complex* out, std::size_t n)
{
    float* I = historyI_.data();
    float* Q = historyQ_.data();
    for (std::size_t i = 0; i < n; ++i) {
        I[kHistory + i] = in[i].real();
        Q[kHistory + i] = in[i].imag();
    }
    // Q'(n) = Q(n - D) + sum over j of fromQ[j] Q(n - L + 1 + j) + fromI[j] I(n - L + 1 + j),
    // with sample n of the block at kHistory + n.
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        float q[kLanes];
        for (int t = 0; t < kLanes; ++t) q[t] = Q[i + t + kHistory - D];
        for (int j = 0; j < L; ++j) {
            const float a = fromQ_[j], b = fromI_[j];
            for (int t = 0; t < kLanes; ++t) q[t] += a * Q[i + j + t] + b * I[i + j + t];
        }
        for (int t = 0; t < kLanes; ++t) out[i + t] = {I[i + t + kHistory - D], q[t]};
    }
    for (; i < n; ++i) {
        float q = Q[i + kHistory - D];
        for (int j = 0; j < L; ++j) q += fromQ_[j] * Q[i + j] + fromI_[j] * I[i + j];
        out[i] = {I[i + kHistory - D], q};
    }
    std::memmove(I, I + n, kHistory * sizeof(float));
    std::memmove(Q, Q + n, kHistory * sizeof(float));
}

void MirrorCorrection::Publish()
{
    auto& state = exports_.Back();
    state.sampleRate = sampleRate_;
    state.taps = learned_;
    state.confidence = estimator_.Confidence();
    exports_.Publish();
}

std::optional<float> MirrorCorrection::RejectionDb() const
{
    const float db = rejectionDb_.load(std::memory_order_relaxed);
    if (std::isnan(db)) return std::nullopt;
    return db;
}

MirrorState MirrorCorrection::Export()
{
    std::lock_guard lock(sessionSide_);
    exports_.Update();
    return exports_.Front();
}

bool MirrorCorrection::Import(const MirrorState& state)
{
    if (state.sampleRate != sampleRate_) return false;
    for (float c : state.confidence)
        if (!(c >= 0 && c <= 1)) return false;
    MirrorState taken = state;
    std::vector<std::complex<double>> response(MirrorEstimator::kFftSize);
    MirrorResponse(taken.taps, response.data(), MirrorEstimator::kFftSize);
    if (MirrorsTheBand(response.data(), MirrorEstimator::kFftSize)) {
        taken.taps = Unmirrored(taken.taps);
        MirrorResponse(taken.taps, response.data(), MirrorEstimator::kFftSize);
    }
    if (!MakesNoMirror(response.data(), MirrorEstimator::kFftSize)) return false;
    std::lock_guard lock(sessionSide_);
    imports_.Back() = taken;
    imports_.Publish();
    return true;
}

}  // namespace varnox::dsp
