// The core modules wired to recording stand-ins, as the window wires them to the real ones.
#pragma once

#include <memory>

#include "adapter/D2XXUnit.h"
#include "bus/SampleStream.h"
#include "tests/support/Recorders.h"
#include "tuning/ClockGenerator.h"
#include "tuning/TuningState.h"

namespace varnox::test {

struct CoreRig {
    Timeline timeline;
    RecordingDriver driver{&timeline};
    RecordingReporter reporter{&timeline};
    RecordingPause pause{&timeline};
    SampleStream stream;
    D2XXUnit adapter{driver, reporter, stream};
    BusLink link{stream, adapter, pause};
    TuningState state;
};

// A rig in the tuning the receiver comes up with: 2...10 MHz at count 1212.
inline std::unique_ptr<CoreRig> StartUpRig()
{
    auto rig = std::make_unique<CoreRig>();
    rig->state.OutputDivider = 10;
    rig->state.BandFactor = 20;
    rig->state.PllCount = 1212;
    return rig;
}

}  // namespace varnox::test
