// A receiver on recording stand-ins, with its parts at hand for checking the modules below it.
#pragma once

#include <memory>

#include "receiver/Receiver.h"
#include "tests/support/Recorders.h"
#include "tuning/BandPlan.h"

namespace varnox::test {

struct CoreRig {
    Timeline timeline;
    RecordingDriver driver{&timeline};
    RecordingReporter reporter{&timeline};
    RecordingPause pause{&timeline};
    Receiver receiver{driver, reporter, pause};

    Receiver::Parts parts = receiver.PartsForChecks();
    SampleStream& stream = parts.Stream;
    D2XXUnit& adapter = parts.Adapter;
    BusLink& link = parts.Link;
    TuningState& state = parts.Tuning;
};

// A receiver in the tuning it comes up with: the start band's row at the start count.
inline std::unique_ptr<CoreRig> StartUpRig()
{
    auto rig = std::make_unique<CoreRig>();
    // The state alone, as the start-up leaves it before its stream: nothing is sent yet.
    const BandRow& band = BandTable[StartBand];
    rig->state.OutputDivider = band.OutputDivider;
    rig->state.BandFactor = band.BandFactor;
    rig->state.HighBand = band.HighBand;
    rig->state.PllCount = StartTuningCount;
    return rig;
}

}  // namespace varnox::test
