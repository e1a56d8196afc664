// The session's receiver as the rig a remote client reads and tunes.
#pragma once

#include "remote/RigTarget.h"

namespace varnox {

class Session;

// Reads answer where the receiver listens: the dial while listening, else the frequency
// with the offset (the state before an operation that is still under way). A set goes
// through the session as every front end's does (inside the offset's reach without
// sending anything while listening); it fails when any adapter call of it failed. The
// demodulator's modes, the listening tools and the AGC are taken whether listening or
// not, so they are in force once listening starts; until a mode is set, a client reads
// the sideband it always read. The meter reads only while listening.
// Whoever hosts it runs the sets as actions of the session's gate, one at a time.
class SessionRigTarget final : public RigTarget {
public:
    // `receiver`: which receiver this client drives, as the listener counts them (1 the
    // first, 2 to 4 those beside it in the passband); one that is not there yet comes with
    // the first frequency set on it.
    explicit SessionRigTarget(Session& session, int receiver = 1) : session_(session), receiver_(receiver) {}

    double FrequencyHz() override;
    // Tells the session's listeners, so that a scan under way ends before the set runs.
    void SetComing() override;
    SetResult SetFrequencyHz(double hz) override;
    ModeSetting Mode() override;
    bool SetMode(std::string_view mode, int passbandHz) override;
    std::optional<ModeSetting> HeldMode(std::string_view mode, int passbandHz,
                                        const std::optional<ModeSetting>& held) override;
    std::vector<ModeFilter> Modes() override;

    RigOffers Offers() override;
    bool FunctionOn(RigFunction function) override;
    void SetFunction(RigFunction function, bool on) override;
    std::optional<double> Level(RigLevel level) override;
    bool SetLevel(RigLevel level, double value) override;

private:
    Session& session_;
    const int receiver_;
};

}  // namespace varnox
