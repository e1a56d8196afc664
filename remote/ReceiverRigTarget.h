// The receiver as the rig a remote client reads and tunes.
#pragma once

#include "remote/RigTarget.h"

namespace varnox {

class Receiver;

// Reads answer the receiver's frequency with the offset (the state before an operation
// that is still under way); a set tunes as a typed frequency does, and fails when any
// adapter call of it failed. Whoever hosts it runs the sets one at a time.
class ReceiverRigTarget final : public RigTarget {
public:
    explicit ReceiverRigTarget(Receiver& receiver) : receiver_(receiver) {}

    double FrequencyHz() override;
    SetResult SetFrequencyHz(double hz) override;

private:
    Receiver& receiver_;
};

}  // namespace varnox
