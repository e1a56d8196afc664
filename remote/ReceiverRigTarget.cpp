#include "remote/ReceiverRigTarget.h"

#include "receiver/Receiver.h"

namespace varnox {

double ReceiverRigTarget::FrequencyHz() { return receiver_.FrequencyHz(); }

RigTarget::SetResult ReceiverRigTarget::SetFrequencyHz(double hz)
{
    const std::optional<Sent> sent = receiver_.TuneToHz(hz);
    if (!sent)
        return SetResult::NoBand;
    return sent->reachedAdapter ? SetResult::Done : SetResult::Failed;
}

}  // namespace varnox
