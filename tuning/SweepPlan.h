// A sweep of the band in steps of the local oscillator: where each step tunes, and which part of its passband it shows.
#pragma once

#include <vector>

#include "tuning/DialPlan.h"

namespace varnox {

struct SweepStep {
    double askedHz = 0;  // what the step asks the session to centre on (Session::CentreOn)
    DialPlan plan;       // where that puts the receiver, from the state the step before left
    double loHz = 0;     // the plan's local oscillator
    double fromHz = 0;   // the part of the band this step shows: halfway to its neighbours'
    double toHz = 0;     // local oscillators, and within the range
};

// The sound card's anti-alias filter is flat to about 0.45 of the rate either side: the
// steps use 5/12 of the rate either side of the local oscillator (80 kHz at 192 kHz), so
// the filter's slope and anything folded back at the edges never show.
inline int SweepUsableHalfHz(int sampleRate) { return sampleRate * 5 / 12; }

// Steps that cover lowHz to highHz with no more than usableHalfHz either side of each local
// oscillator, fewest first: each asks for the oscillator that puts the edge of what is
// still to cover at the edge of its usable part, and takes the nearest the bands offer no
// further up (the same plan Session::CentreOn makes, chained from `start`). A range
// narrower than two halves is one step in its middle. Nothing for a range outside the
// receiver's or turned round.
std::vector<SweepStep> PlanSweep(double lowHz, double highHz, int usableHalfHz, const DialState& start);

}  // namespace varnox
