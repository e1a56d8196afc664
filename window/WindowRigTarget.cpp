/*
 * Passes remote tuning to the window and detects failure by comparing failed-call counts.
 */
#include "window/WindowRigTarget.h"

#include "window/SDRvarnox.h"

namespace varnox {

double WindowRigTarget::FrequencyHz() { return form_.ReadoutHz(); }

RigTarget::SetResult WindowRigTarget::SetFrequencyHz(double hz)
{
    // Read before tuning, so earlier failures do not count against this request.
    const std::uint64_t failedBefore = form_.Rx().FailedCalls();
    if (!form_.TuneToHz(hz))
        return SetResult::NoBand;
    return form_.Rx().FailedCalls() == failedBefore ? SetResult::Done : SetResult::Failed;
}

}  // namespace varnox
