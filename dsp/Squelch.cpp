#include "dsp/Squelch.h"

#include <algorithm>
#include <cmath>

namespace varnox::dsp {
namespace {
constexpr float kLowestDbfs = -130.0f;
constexpr float kHighestDbfs = -20.0f;
constexpr float kHysteresisDb = 3.0f;
constexpr double kAverageSeconds = 0.020;
constexpr double kHoldSeconds = 0.200;
constexpr double kRampSeconds = 0.005;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

float SquelchThresholdDbfs(float level)
{
    if (!(level > 0)) return -INFINITY;
    return kLowestDbfs + std::min(level, 1.0f) * (kHighestDbfs - kLowestDbfs);
}

Squelch::Squelch(int channelRate)
    : averageStep_(static_cast<float>(1.0 / (kAverageSeconds * channelRate))),
      hold_(static_cast<int>(kHoldSeconds * channelRate)),
      rampStep_(static_cast<float>(1.0 / (kRampSeconds * channelRate)))
{
}

void Squelch::Configure(const ListenSettings& settings)
{
    // Both blocks pass the same settings on; the second call changes nothing.
    const float dbfs = SquelchThresholdDbfs(settings.squelch.level);
    const bool on = std::isfinite(dbfs);
    if (on && !on_) {
        // Turned on: open, so that a station already there is not cut and then let in
        // again; with nothing there it closes after the hold.
        open_ = true;
        holdLeft_ = hold_;
    }
    on_ = on;
    openPower_ = on ? std::pow(10.0f, dbfs / 10) : 0;
    closePower_ = on ? std::pow(10.0f, (dbfs - kHysteresisDb) / 10) : 0;
}

std::size_t Squelch::LevelBlock::Process(std::span<const Complex> in, std::span<Complex> out)
{
    if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
    Squelch& s = owner_;
    const float step = s.averageStep_;
    float average = s.average_;
    s.openBefore_ = s.open_ || !s.on_;
    s.changeCount_ = 0;
    if (!s.on_) {
        for (const Complex x : in) average += step * (x.real() * x.real() + x.imag() * x.imag() - average);
        s.open_ = true;
    } else {
        bool open = s.open_;
        int holdLeft = s.holdLeft_;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const Complex x = in[i];
            average += step * (x.real() * x.real() + x.imag() * x.imag() - average);
            bool changed = false;
            if (!open) {
                if (average >= s.openPower_) {
                    open = changed = true;
                    holdLeft = s.hold_;
                }
            } else if (average >= s.closePower_) {
                holdLeft = s.hold_;
            } else if (--holdLeft <= 0) {
                open = false;
                changed = true;
            }
            if (changed) {
                // Each open lasts at least the hold, so a run holds very few changes;
                // should one hold more, the last one overwrites: the state stays right.
                const int slot = std::min(s.changeCount_, kMaxChanges - 1);
                s.changes_[slot] = {i, open};
                s.changeCount_ = slot + 1;
            }
        }
        s.open_ = open;
        s.holdLeft_ = holdLeft;
    }
    s.average_ = average;
    s.openNow_.store(s.open_, std::memory_order_relaxed);
    s.levelDbfs_.store(average > 0 ? std::max(kFloorDbfs, 10 * std::log10(average)) : kFloorDbfs,
                       std::memory_order_relaxed);
    return in.size();
}

std::size_t Squelch::GateBlock::Process(std::span<const float> in, std::span<float> out)
{
    Squelch& s = owner_;
    if (!s.on_ && s.ramp_ >= 1) {
        if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
        s.changeCount_ = 0;
        return in.size();
    }
    bool target = s.openBefore_;
    int next = 0;
    float ramp = s.ramp_;
    for (std::size_t i = 0; i < in.size(); ++i) {
        while (next < s.changeCount_ && s.changes_[next].at <= i) target = s.changes_[next++].open;
        ramp = std::clamp(ramp + (target ? s.rampStep_ : -s.rampStep_), 0.0f, 1.0f);
        // Exactly the input while fully open, exactly silence while shut.
        out[i] = ramp >= 1 ? in[i] : ramp <= 0 ? 0.0f : in[i] * static_cast<float>(0.5 - 0.5 * std::cos(kPi * ramp));
    }
    // Taken: a gate run without a level run before it keeps the state it reached.
    while (next < s.changeCount_) target = s.changes_[next++].open;
    s.openBefore_ = target;
    s.changeCount_ = 0;
    s.ramp_ = ramp;
    return in.size();
}

}  // namespace varnox::dsp
