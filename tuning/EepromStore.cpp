#include "tuning/EepromStore.h"

#include "bus/I2cPrimitives.h"

namespace varnox {

namespace {

// After each write the EEPROM spends a while in its internal write cycle and takes no
// further write until that is over. So the cells go out in three streams held apart by
// these pauses, not packed into one stream as ApplyTuning does for the volatile registers.
constexpr unsigned WriteCycleMs = 100;
constexpr unsigned ShortWriteCycleMs = 10;

std::uint8_t LowByte(std::int32_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

void StoreTuning(TuningState& state, BusLink& link, int crystalTrim)
{
    SampleStream& s = link.Stream;
    s.SampleCount = 0;
    state.ChipAddress = ClockGen::EepromAddress;
    EncodePllRegisters(state);
    const std::uint8_t address = LowByte(state.ChipAddress);

    I2cIdle(s);
    I2cStart(s);
    I2cWriteByte(s, address);
    I2cWriteByte(s, ClockGen::RegPll);
    I2cWriteByte(s, LowByte(state.PllReg40));
    I2cWriteByte(s, LowByte(state.PllReg41));
    I2cWriteByte(s, LowByte(state.PllReg42));
    I2cStop(s);

    link.Delay.Sleep(WriteCycleMs);
    link.Adapter.SendSamples();
    link.Delay.Sleep(WriteCycleMs);
    s.SampleCount = 0;
    link.Delay.Sleep(ShortWriteCycleMs);

    // The stop above left both lines high, so this write and the next start directly.
    I2cStart(s);
    I2cWriteByte(s, address);
    I2cWriteByte(s, ClockGen::RegOutputDivider);
    I2cWriteByte(s, LowByte(state.OutputDivider));
    I2cStop(s);
    link.Adapter.SendSamples();

    s.SampleCount = 0;
    I2cStart(s);
    I2cWriteByte(s, address);
    I2cWriteByte(s, ClockGen::RegCrystalTrim);
    I2cWriteByte(s, LowByte(crystalTrim));
    I2cStop(s);
    link.Adapter.SendSamples();
}

}  // namespace varnox
