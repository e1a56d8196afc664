// The core modules wired to recording stand-ins, as the window wires them to the real ones.
#pragma once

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

}  // namespace varnox::test
