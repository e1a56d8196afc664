// What a remote client can read and set on the receiver, whatever hosts it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/RigControls.h"
#include "remote/StateDump.h"

namespace varnox {

class RigTarget {
public:
    virtual ~RigTarget() = default;

    // Where the receiver listens, in Hz: the readout with the offset, or the dial.
    virtual double FrequencyHz() = 0;

    // A command that sets (it changes the receiver or the listening) is about to run,
    // whether it is then taken or refused: the client means to have the receiver.
    virtual void SetComing() {}

    enum class SetResult {
        Done,    // tuned, and every stream reached the adapter
        NoBand,  // outside the advertised range; nothing was sent or changed
        Failed,  // tuned, but an adapter call failed on the way
        Held,    // refused: the passband the receivers share does not reach it; nothing changed
    };
    virtual SetResult SetFrequencyHz(double hz) = 0;

    // The mode and passband a client reads. Without a demodulator of the host's own: the
    // fixed sideband, which the program listening beside the receiver stands for.
    struct ModeSetting {
        std::string mode;
        int passbandHz;
        bool operator==(const ModeSetting&) const = default;
    };
    virtual ModeSetting Mode() { return {FixedModeName, FixedPassbandHz}; }
    // A mode as a client names it, a passband of 0 for the mode's default and -1 for the
    // present one. False for a mode the host cannot take; nothing changes then.
    virtual bool SetMode(std::string_view mode, int /*passbandHz*/) { return mode == FixedModeName; }
    // What the same request would give a VFO that only holds it (VFO B): the mode in the
    // host's own name, the width by the rule of SetMode with `held` as what that VFO had.
    // None for a mode the host cannot take.
    virtual std::optional<ModeSetting> HeldMode(std::string_view mode, int /*passbandHz*/,
                                                const std::optional<ModeSetting>& /*held*/)
    {
        if (mode != FixedModeName)
            return std::nullopt;
        return ModeSetting{FixedModeName, FixedPassbandHz};
    }
    // The modes taken, as the state dump lists them: hamlib's mode bits, each group with
    // its default passband.
    virtual std::vector<ModeFilter> Modes() { return {{ModeBitUsb, FixedPassbandHz}}; }

    // The listening's switches and levels (remote/RigControls.h), none without a
    // demodulator. Only those offered are asked for or set.
    virtual RigOffers Offers() { return {}; }
    virtual bool FunctionOn(RigFunction /*function*/) { return false; }
    virtual void SetFunction(RigFunction /*function*/, bool /*on*/) {}
    // In hamlib's unit for that level; none while it cannot be had (the meter while
    // nothing listens).
    virtual std::optional<double> Level(RigLevel /*level*/) { return std::nullopt; }
    // False for a value the level does not take; nothing changes then.
    virtual bool SetLevel(RigLevel /*level*/, double /*value*/) { return false; }

    // What a rig holds that the receiver has not: the second VFO and the split. The
    // receiver has no transmitter, so all of it is only kept and told back, the same to
    // every client, and never reaches the receiver. VFO B reads as VFO A until a client
    // sets it.
    struct Held {
        std::optional<double> vfoBHz;
        std::optional<ModeSetting> vfoBMode;
        bool split = false;
        std::string transmitVfo = "VFOA";  // as the client named it, with "currVFO" resolved
    };
    Held& Kept() { return held_; }

private:
    Held held_;
};

}  // namespace varnox
