#include "window/WindowRigTarget.h"

#include "tuning/FrequencyPlan.h"
#include "window/SDRvarnox.h"

namespace varnox {

double WindowRigTarget::FrequencyHz() { return form_.ReadoutHz(); }

RigTarget::SetResult WindowRigTarget::SetFrequencyHz(double hz)
{
    const std::optional<FrequencyPlan> plan = PlanFrequency(hz, form_.BandInForce(), form_.OffsetKhz());
    if (!plan)
        return SetResult::NoBand;
    const std::uint64_t failedBefore = form_.Rx().FailedCalls();
    form_.TuneTo(*plan);
    return form_.Rx().FailedCalls() == failedBefore ? SetResult::Done : SetResult::Failed;
}

}  // namespace varnox
