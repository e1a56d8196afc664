// Where the start-up tunes: a frequency from the command line, planned as every frequency
// is, or the last tuning kept; else the designed start.
#pragma once

#include <optional>

#include "session/Session.h"
#include "tuning/FrequencyPlan.h"
#include "window/LastTuning.h"

namespace varnox {

struct StartTuning {
    std::optional<FrequencyPlan> plan;
    std::optional<int> offsetKhz;
    int fineHz = 0;
};

// A frequency is planned by the session from the state the receiver starts from: to the
// Hz on the dial when the start listens, else the readout nearest. It wins over a last
// tuning.
StartTuning PlanStart(const Session& session, std::optional<double> hz, const std::optional<LastTuning>& last);

}  // namespace varnox
