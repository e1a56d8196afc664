#include "tuning/DialPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"

namespace varnox {

namespace {

double HzPerCount(std::size_t row) { return KhzPerCount(BandTable[row].BandFactor) * 1000; }

double LocalOscillatorHz(std::size_t row, int count) { return ReadoutHz(count, BandTable[row].BandFactor, 0); }

// The dial from the local oscillator, split into the offset (whole kHz, rounded so that the
// fine part lies in -500 .. +499 Hz) and the fine part.
void SplitDial(long long fromLoHz, DialPlan& plan)
{
    const long long shifted = fromLoHz + 500;
    const long long offset = shifted >= 0 ? shifted / 1000 : -((-shifted + 999) / 1000);
    plan.offsetKhz = static_cast<int>(offset);
    plan.fineHz = static_cast<int>(fromLoHz - offset * 1000);
}

// Among the counts of every band whose local oscillator reaches `hz` with the offset bar and
// the fine part, the one whose readout at `offsetKhz` comes nearest; between equally near
// ones the band in force, else the finest step. PlanFrequency's choice, kept to the counts
// the dial can use: every frequency of the advertised range has some, the bands' steps
// being narrower than the reach.
std::optional<FrequencyPlan> NearestReaching(long long hz, std::size_t rowInForce, int offsetKhz)
{
    std::optional<FrequencyPlan> best;
    double bestMiss = std::numeric_limits<double>::infinity();
    for (std::size_t row = 0; row < BandTable.size(); ++row) {
        const BandRow& band = BandTable[row];
        const double step = HzPerCount(row);
        // The counts that reach: hz - LO within the dial's reach from the oscillator.
        const int lowest = std::max(band.Min, static_cast<int>(std::ceil((hz - HighestDialFromLocalOscillatorHz) / step)));
        const int highest = std::min(band.Max, static_cast<int>(std::floor((hz - LowestDialFromLocalOscillatorHz) / step)));
        if (lowest > highest)
            continue;
        const double counts = (static_cast<double>(hz) - offsetKhz * 1000.0) / step;
        const int count = std::clamp(static_cast<int>(std::floor(counts + 0.5)), lowest, highest);
        const double miss = std::fabs(ReadoutHz(count, band.BandFactor, offsetKhz) - static_cast<double>(hz));
        const bool better = !best || miss < bestMiss ||
                            (miss == bestMiss && best->row != rowInForce &&
                             (row == rowInForce || step < HzPerCount(best->row)));
        if (better) {
            best = FrequencyPlan{row, count};
            bestMiss = miss;
        }
    }
    return best;
}

}  // namespace

std::optional<DialPlan> PlanDial(double hz, const DialState& now, DialAim aim)
{
    if (!InAdvertisedRange(hz))
        return std::nullopt;
    if (aim == DialAim::Readout) {
        const std::optional<FrequencyPlan> plan = PlanFrequency(hz, now.row, now.offsetKhz);
        if (!plan)
            return std::nullopt;
        return DialPlan{plan->row, plan->count, now.offsetKhz, 0, true};
    }
    const long long target = std::llround(hz);
    DialPlan plan{now.row, now.count, now.offsetKhz, 0, false};
    const long long fromLo = target - std::llround(LocalOscillatorHz(now.row, now.count));
    const bool reaches = fromLo >= LowestDialFromLocalOscillatorHz && fromLo <= HighestDialFromLocalOscillatorHz;
    if (aim == DialAim::Centre || !reaches) {
        const std::optional<FrequencyPlan> lo =
            NearestReaching(target, now.row, aim == DialAim::Centre ? 0 : now.offsetKhz);
        if (!lo)
            return std::nullopt;  // cannot happen inside the advertised range
        plan.row = lo->row;
        plan.count = lo->count;
        plan.retune = true;
    }
    SplitDial(target - std::llround(LocalOscillatorHz(plan.row, plan.count)), plan);
    return plan;
}

double PlanLocalOscillatorHz(const DialPlan& plan) { return LocalOscillatorHz(plan.row, plan.count); }

double PlanDialHz(const DialPlan& plan)
{
    return PlanLocalOscillatorHz(plan) + plan.offsetKhz * 1000.0 + plan.fineHz;
}

}  // namespace varnox
