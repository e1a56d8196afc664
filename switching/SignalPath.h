// Input selector and attenuator: static lines that ride in every sample of every stream.
#pragma once

#include "bus/SampleStream.h"
#include "tuning/TuningState.h"

namespace varnox {

// inputCode 0..7 for In1..In8 into bits 2-4 of PortByte; the other lines keep their level.
void SelectInput(TuningState& state, SampleStream& stream, int inputCode);
// stepCode 0, 1, 2 for 0 dB, -10 dB, -20 dB into bits 5-6 of PortByte.
void SelectAttenuator(TuningState& state, SampleStream& stream, int stepCode);

}  // namespace varnox
