// The session's receiver as the rig a remote client reads and tunes.
#pragma once

#include "remote/RigTarget.h"

namespace varnox {

class Session;

// Reads answer where the receiver listens: the dial while listening, else the frequency
// with the offset (the state before an operation that is still under way). A set goes
// through the session as every front end's does (inside the offset's reach without
// sending anything while listening); it fails when any adapter call of it failed. The
// demodulator's modes are taken whether listening or not, so they are in force once
// listening starts; until one is set, a client reads the sideband it always read.
// Whoever hosts it runs the sets as actions of the session's gate, one at a time.
class SessionRigTarget final : public RigTarget {
public:
    explicit SessionRigTarget(Session& session) : session_(session) {}

    double FrequencyHz() override;
    // Tells the session's listeners, so that a scan under way ends before the set runs.
    void SetComing() override;
    SetResult SetFrequencyHz(double hz) override;
    ModeSetting Mode() override;
    bool SetMode(std::string_view mode, int passbandHz) override;
    std::vector<ModeFilter> Modes() override;

private:
    Session& session_;
};

}  // namespace varnox
