#include "tuning/SweepPlan.h"

#include <algorithm>

#include "tuning/FrequencyPlan.h"

namespace varnox {

namespace {

// A step a little lower when the nearest oscillator lies beyond what is still to cover:
// 1 kHz at a time, below the finest band's half step, so the nearest count moves down.
constexpr double kBackOffHz = 1000;

}  // namespace

std::vector<SweepStep> PlanSweep(double lowHz, double highHz, int usableHalfHz, const DialState& start)
{
    std::vector<SweepStep> steps;
    const double lowest = AdvertisedLowestHz();
    const double highest = AdvertisedHighestHz();
    if (!(lowHz >= lowest && highHz <= highest && lowHz < highHz) || usableHalfHz <= 0)
        return steps;
    DialState now = start;
    double covered = lowHz;  // everything below is shown by a step already
    while (covered < highHz) {
        const double half = std::min<double>(usableHalfHz, (highHz - covered) / 2);
        double asked = std::clamp(covered + half, lowest, highest);
        std::optional<DialPlan> plan = PlanDial(asked, now, DialAim::Centre);
        // Rounded up past the edge of what is to cover: back off until it reaches down.
        while (plan && PlanLocalOscillatorHz(*plan) - usableHalfHz > covered && asked - kBackOffHz >= lowest) {
            asked -= kBackOffHz;
            plan = PlanDial(asked, now, DialAim::Centre);
        }
        if (!plan)
            break;
        const double lo = PlanLocalOscillatorHz(*plan);
        const double reach = lo + usableHalfHz;
        if (reach <= covered)
            break;  // no oscillator gets further: cannot happen inside the receiver's range
        steps.push_back({asked, *plan, lo, 0, 0});
        now = {plan->row, plan->count, plan->offsetKhz};
        covered = reach;
    }
    // Each step shows the part nearer its own oscillator than the neighbours': the middle of
    // its passband, within the range.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].fromHz = i == 0 ? lowHz : (steps[i - 1].loHz + steps[i].loHz) / 2;
        steps[i].toHz = i + 1 == steps.size() ? highHz : (steps[i].loHz + steps[i + 1].loHz) / 2;
    }
    return steps;
}

}  // namespace varnox
