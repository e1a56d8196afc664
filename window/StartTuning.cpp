/*
 * Picks the start tuning: a frequency that cannot be planned yields an empty one instead of
 * falling back on the last tuning.
 */
#include "window/StartTuning.h"

namespace varnox {

StartTuning PlanStart(const Session& session, std::optional<double> hz, const std::optional<LastTuning>& last)
{
    if (hz) {
        if (const std::optional<DialPlan> plan = session.Plan(*hz))
            return {FrequencyPlan{plan->row, plan->count}, plan->offsetKhz, plan->fineHz};
        return {};
    }
    if (last)
        return {last->plan, last->offsetKhz, last->fineHz};
    return {};
}

}  // namespace varnox
