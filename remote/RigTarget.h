// What a remote client can read and set on the receiver, whatever hosts it.
#pragma once

namespace varnox {

class RigTarget {
public:
    virtual ~RigTarget() = default;

    // The readout with the offset, in Hz.
    virtual double FrequencyHz() = 0;

    enum class SetResult {
        Done,    // tuned, and every stream reached the adapter
        NoBand,  // outside the advertised range; nothing was sent or changed
        Failed,  // tuned, but an adapter call failed on the way
    };
    virtual SetResult SetFrequencyHz(double hz) = 0;
};

}  // namespace varnox
