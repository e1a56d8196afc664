// Writing the current tuning into the clock generator's EEPROM, so it powers up on it.
#pragma once

#include "tuning/ClockGenerator.h"

namespace varnox {

// The five cells ApplyTuning writes, sent to the EEPROM address in three streams of
// 143, 87 and 87 samples, with the pauses the EEPROM's write cycles need.
void StoreTuning(TuningState& state, BusLink& link, int crystalTrim);

}  // namespace varnox
