// The receiver as the rig a remote client reads and tunes.
#pragma once

#include "remote/RigTarget.h"

namespace varnox {

class Receiver;

// Reads answer where the receiver listens: the dial while listening, else the frequency
// with the offset (the state before an operation that is still under way). A set lands on
// the dial while listening (inside the offset's reach without sending anything), else it
// tunes as a typed frequency does; it fails when any adapter call of it failed. The
// demodulator's modes are taken whether listening or not, so they are in force once
// listening starts; until one is set, a client reads the sideband it always read. Whoever
// hosts it runs the sets one at a time.
class ReceiverRigTarget final : public RigTarget {
public:
    explicit ReceiverRigTarget(Receiver& receiver) : receiver_(receiver) {}

    double FrequencyHz() override;
    SetResult SetFrequencyHz(double hz) override;
    ModeSetting Mode() override;
    bool SetMode(std::string_view mode, int passbandHz) override;
    std::vector<ModeFilter> Modes() override;

private:
    Receiver& receiver_;
};

}  // namespace varnox
