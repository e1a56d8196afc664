// The window as the rig a remote client tunes: its readout, and tunings by its own steps.
#pragma once

#include "remote/RigTarget.h"

namespace varnox {

class TForm1;

class WindowRigTarget final : public RigTarget {
public:
    explicit WindowRigTarget(TForm1& form) : form_(form) {}

    double FrequencyHz() override;
    // Plans against the band and offset in force; a tuning fails when any adapter call
    // of it failed.
    SetResult SetFrequencyHz(double hz) override;

private:
    TForm1& form_;
};

}  // namespace varnox
