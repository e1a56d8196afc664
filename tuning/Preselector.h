// The preselector: an 8-bit converter value on the bus, and the curve it follows in 2...10 MHz.
#pragma once

#include <cstdint>

#include "adapter/BusLink.h"

namespace varnox {

namespace Preselector {
constexpr std::uint8_t ConverterAddress = 0x90;
constexpr std::uint8_t ControlByte = 0x40;
}  // namespace Preselector

// Converter value for a frequency in kHz: piecewise straight segments, bound at 255,
// rounded to the nearest integer with halves to even. f is a 32-bit real on purpose:
// the rounding of the halfway points is part of the curve.
int TrackingCurve(float frequencyKhz);

// The curve's value for a tuning position, without the display offset.
int TrackedPreselectorValue(int tuningPosition, double bandFactor);

// One 89-sample stream: converter address, control byte, value. Nothing else.
void WritePreselector(BusLink& link, int value);

}  // namespace varnox
