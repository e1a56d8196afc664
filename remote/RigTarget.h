// What a remote client can read and set on the receiver, whatever hosts it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
    };
    virtual SetResult SetFrequencyHz(double hz) = 0;

    // The mode and passband a client reads. Without a demodulator of the host's own: the
    // fixed sideband, which the program listening beside the receiver stands for.
    struct ModeSetting {
        std::string mode;
        int passbandHz;
    };
    virtual ModeSetting Mode() { return {FixedModeName, FixedPassbandHz}; }
    // A mode as a client names it, a passband of 0 for the mode's default and -1 for the
    // present one. False for a mode the host cannot take; nothing changes then.
    virtual bool SetMode(std::string_view mode, int /*passbandHz*/) { return mode == FixedModeName; }
    // The modes taken, as the state dump lists them: hamlib's mode bits, each group with
    // its default passband.
    virtual std::vector<ModeFilter> Modes() { return {{ModeBitUsb, FixedPassbandHz}}; }
};

}  // namespace varnox
