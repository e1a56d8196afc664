#include "tuning/ClockGenerator.h"

#include "bus/I2cPrimitives.h"

namespace varnox {

namespace {

// Settle time after the PLL registers; it only delays the write, the stream has no gap.
constexpr unsigned PllSettleMs = 10;

std::uint8_t LowByte(std::int32_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

void EncodePllRegisters(TuningState& state)
{
    const std::int32_t n = state.PllCount;
    std::int32_t chargePump = 1;
    if (n > 479) chargePump = 2;
    if (n > 639) chargePump = 3;
    if (n > 799) chargePump = 4;

    state.PllOddBit = n % 2;
    const std::int32_t feedbackWord = n / 2 - 4;  // ten bits for every count 260..2000
    state.PllReg40 = feedbackWord / 256 + 4 * chargePump + 0xC0;
    state.PllReg41 = feedbackWord % 256;
    const std::int32_t reference =
        state.HighBand ? ClockGen::HighBandReferenceCode : ClockGen::ReferenceCode;
    state.PllReg42 = 128 * state.PllOddBit + reference;
}

void AppendPllWrite(SampleStream& s, std::int32_t chipAddress, const TuningState& state)
{
    // The device takes the three data bytes into 0x40, 0x41 and 0x42 in turn.
    I2cStart(s);
    I2cWriteByte(s, LowByte(chipAddress));
    I2cWriteByte(s, ClockGen::RegPll);
    I2cWriteByte(s, LowByte(state.PllReg40));
    I2cWriteByte(s, LowByte(state.PllReg41));
    I2cWriteByte(s, LowByte(state.PllReg42));
    I2cStop(s);
}

void AppendRegisterWrite(SampleStream& s, std::int32_t chipAddress, std::uint8_t reg, std::int32_t value)
{
    I2cStart(s);
    I2cWriteByte(s, LowByte(chipAddress));
    I2cWriteByte(s, reg);
    I2cWriteByte(s, LowByte(value));
    I2cStop(s);
}

void ApplyTuning(TuningState& state, BusLink& link, int crystalTrim)
{
    SampleStream& s = link.Stream;
    s.SampleCount = 0;
    state.ChipAddress = ClockGen::RegisterAddress;
    EncodePllRegisters(state);

    I2cIdle(s);
    AppendPllWrite(s, state.ChipAddress, state);
    link.Delay.Sleep(PllSettleMs);
    // The stop above left both lines high, so the next writes start directly.
    AppendRegisterWrite(s, state.ChipAddress, ClockGen::RegOutputDivider, state.OutputDivider);
    AppendRegisterWrite(s, state.ChipAddress, ClockGen::RegCrystalTrim, crystalTrim);
    link.Adapter.SendSamples();
}

}  // namespace varnox
