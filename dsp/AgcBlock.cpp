#include "dsp/AgcBlock.h"

#include <algorithm>
#include <cmath>

namespace varnox::dsp {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The range of the gain: up to 120 dB, as before (a channel at -120 dBFS to full level);
// down to -40 dB, far more than a channel at full scale needs.
constexpr float kMaxGainDb = 120;
constexpr float kMinGainDb = -40;
// While the gain hangs, a peak within this much of the level that set it starts the hang
// again; once the gain decays, only a peak above the level (an attack) stops it.
constexpr float kHangRenewDb = 1;
// On AM the envelope's peaks may stand this far over the carrier's level before the
// peaks, not the carrier, set the gain: 100 % modulation doubles the envelope (6 dB).
constexpr float kAmPeakRoomDb = 8;
// The carrier's measure: the envelope's mean through four poles at 20 Hz; a tone of
// 300 Hz of the modulation moves it by 2e-5 of the carrier.
constexpr double kCarrierHz = 20;

// How far a value moves towards its target in `seconds`, with time constant `tau`.
float Towards(double seconds, double tau) { return static_cast<float>(1 - std::exp(-seconds / tau)); }

bool FollowsTheCarrier(Mode mode)
{
    switch (mode) {
    case Mode::Am:
    case Mode::Sam:
    case Mode::Sal:
    case Mode::Sah: return true;
    case Mode::Usb:
    case Mode::Lsb:
    case Mode::Cw:
    case Mode::Cwr: return false;
    }
    return false;
}

}  // namespace

AgcBlock::AgcBlock(int channelRate) : rate_(channelRate) { Configure(ListenSettings{}); }

void AgcBlock::SetTiming(AgcSpeed speed)
{
    speed_ = speed;
    switch (speed) {
    case AgcSpeed::Fast: attackSeconds_ = 0.002, hangSeconds_ = 0.2, decaySeconds_ = 0.1; break;
    case AgcSpeed::Medium: attackSeconds_ = 0.002, hangSeconds_ = 0.3, decaySeconds_ = 0.4; break;
    case AgcSpeed::Slow: attackSeconds_ = 0.002, hangSeconds_ = 0.5, decaySeconds_ = 1.0; break;
    case AgcSpeed::Off: break;
    }
}

void AgcBlock::Configure(const ListenSettings& settings)
{
    const bool on = settings.agc && settings.agcTiming.speed != AgcSpeed::Off;
    manualDb_ = settings.manualGainDb;
    manualGain_ = std::pow(10.0f, manualDb_ / 20.0f);
    if (on && !active_) {
        gainDb_ = std::clamp(manualDb_, kMinGainDb, kMaxGainDb);
        gain_ = std::pow(10.0f, gainDb_ / 20.0f);
        hangLeft_ = 0;
    }
    active_ = on;
    followCarrier_ = FollowsTheCarrier(settings.mode);
    if (settings.agcTiming.speed != speed_) SetTiming(settings.agcTiming.speed);
}

float AgcBlock::WantedDb(std::span<const Complex> run, double seconds)
{
    float peak2 = 0;
    float sumAbs = 0;
    for (const Complex& s : run) {
        const float p = s.real() * s.real() + s.imag() * s.imag();
        peak2 = std::max(peak2, p);
        if (followCarrier_) sumAbs += std::sqrt(p);
    }
    // -20 log10 of an amplitude; nothing at all asks for the most gain there is.
    const auto against = [](float amplitude2) { return amplitude2 > 0 ? -10 * std::log10(amplitude2) : kMaxGainDb; };
    float wanted = against(peak2);
    if (followCarrier_) {
        const float alpha = Towards(seconds, 1 / (2 * kPi * kCarrierHz));
        float level = sumAbs / static_cast<float>(run.size());
        for (float& pole : carrier_) level = pole += alpha * (level - pole);
        wanted = std::min(against(level * level), wanted + kAmPeakRoomDb);
    }
    return std::clamp(wanted, kMinGainDb, kMaxGainDb);
}

std::size_t AgcBlock::Process(std::span<const Complex> in, std::span<Complex> out)
{
    const std::size_t n = std::min(in.size(), out.size());
    if (!active_) {
        for (std::size_t i = 0; i < n; ++i) out[i] = in[i] * manualGain_;
        gainDbShown_.store(manualDb_, std::memory_order_relaxed);
        return n;
    }
    const double hang = followCarrier_ ? 0.0 : hangSeconds_;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t m = std::min(kRun, n - start);
        const double seconds = static_cast<double>(m) / rate_;
        const float wanted = WantedDb(in.subspan(start, m), seconds);
        if (wanted < gainDb_) {
            gainDb_ += (wanted - gainDb_) * Towards(seconds, attackSeconds_);
            hangLeft_ = hang;
        } else if (hangLeft_ > 0) {
            // A peak about as high as the one that set the gain is the same voice going on.
            hangLeft_ = wanted <= gainDb_ + kHangRenewDb ? hang : hangLeft_ - seconds;
        } else {
            gainDb_ += (wanted - gainDb_) * Towards(seconds, decaySeconds_);
        }
        // From the last run's gain to this one's, sample by sample, so that the gain's
        // steps are not heard.
        const float next = std::pow(10.0f, gainDb_ / 20.0f);
        const float step = (next - gain_) / static_cast<float>(m);
        for (std::size_t i = 0; i < m; ++i) out[start + i] = in[start + i] * (gain_ + step * static_cast<float>(i + 1));
        gain_ = next;
    }
    gainDbShown_.store(gainDb_, std::memory_order_relaxed);
    return n;
}

}  // namespace varnox::dsp
