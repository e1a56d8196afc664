#include "tuning/EepromStore.h"

#include "bus/I2cPrimitives.h"

namespace varnox {

namespace {

// After each write the EEPROM spends a while in its internal write cycle and takes no
// further write until that is over. So the cells go out in three streams held apart by
// these pauses, not packed into one stream as ApplyTuning does for the volatile registers.
constexpr unsigned WriteCycleMs = 100;
constexpr unsigned ShortWriteCycleMs = 10;

}  // namespace

void StoreTuning(TuningState& state, BusLink& link, int crystalTrim)
{
    SampleStream& s = link.Stream;
    s.SampleCount = 0;
    state.ChipAddress = ClockGen::EepromAddress;
    EncodePllRegisters(state);

    I2cIdle(s);
    AppendPllWrite(s, state.ChipAddress, state);

    link.Delay.Sleep(WriteCycleMs);
    link.Adapter.SendSamples();
    link.Delay.Sleep(WriteCycleMs);
    s.SampleCount = 0;
    link.Delay.Sleep(ShortWriteCycleMs);

    // The stop above left both lines high, so this write and the next start directly.
    AppendRegisterWrite(s, state.ChipAddress, ClockGen::RegOutputDivider, state.OutputDivider);
    link.Adapter.SendSamples();

    s.SampleCount = 0;
    AppendRegisterWrite(s, state.ChipAddress, ClockGen::RegCrystalTrim, crystalTrim);
    link.Adapter.SendSamples();
}

}  // namespace varnox
