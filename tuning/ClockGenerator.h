// Programming the clock generator's PLL, output divider and crystal trim over the bus.
#pragma once

#include <cstdint>

#include "adapter/BusLink.h"
#include "bus/SampleStream.h"
#include "tuning/TuningState.h"

namespace varnox {

namespace ClockGen {
constexpr std::uint8_t RegisterAddress = 0xD2;  // volatile registers
constexpr std::uint8_t EepromAddress = 0xD0;    // the same cells in EEPROM
constexpr std::uint8_t RegPll = 0x40;           // 0x40, 0x41, 0x42 in one write
constexpr std::uint8_t RegOutputDivider = 0x0C;
constexpr std::uint8_t RegCrystalTrim = 0x13;
constexpr std::uint8_t ReferenceCode = 48;
constexpr std::uint8_t HighBandReferenceCode = 23;
}  // namespace ClockGen

// Sets PllOddBit and the bytes for registers 0x40-0x42 from PllCount and HighBand.
void EncodePllRegisters(TuningState& state);

// One write transaction each, appended to the stream as it stands (start to stop; the
// caller frees the bus first where needed): registers 0x40-0x42 from the last encoding,
// and a single register. Only the low byte of each value goes out.
void AppendPllWrite(SampleStream& s, std::int32_t chipAddress, const TuningState& state);
void AppendRegisterWrite(SampleStream& s, std::int32_t chipAddress, std::uint8_t reg, std::int32_t value);

// Writes PLL, output divider and crystal trim to the volatile registers in one
// 317-sample stream. crystalTrim is the trim position at the moment of the call.
void ApplyTuning(TuningState& state, BusLink& link, int crystalTrim);

}  // namespace varnox
