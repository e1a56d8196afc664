#include "switching/SignalPath.h"

namespace varnox {

namespace {

// Each mask keeps SDA, SCL and the other field. Both clear line 7 as well, so it is low
// from the first click on, whatever it was before.
constexpr std::uint32_t KeepAllButInput = 0x63;
constexpr std::uint32_t KeepAllButAtten = 0x1F;

}  // namespace

void SelectInput(TuningState& state, SampleStream& stream, int inputCode)
{
    state.InputIndex = inputCode;
    stream.PortByte =
        (stream.PortByte & KeepAllButInput) + static_cast<std::uint32_t>(state.InputIndex * 4);
}

void SelectAttenuator(TuningState& state, SampleStream& stream, int stepCode)
{
    state.AttenIndex = stepCode;
    stream.PortByte =
        (stream.PortByte & KeepAllButAtten) + static_cast<std::uint32_t>(state.AttenIndex * 32);
}

}  // namespace varnox
