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
    rig->receiver.SetOutputDivider(StartBand);
    rig->receiver.SetBandScale(StartBand);
    rig->receiver.SetCount(StartTuningCount);
    return rig;
}

}  // namespace varnox::test
