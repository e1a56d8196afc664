#include "switching/SignalPath.h"

namespace varnox {

namespace {

// Only the code's own lines change; SDA, SCL and the other field keep their level, and
// line 7 is low from the first click on, whatever it was before. A code too big for its
// field is cut to the field rather than spilling into the lines beside it.
std::uint32_t WithField(std::uint32_t port, std::uint32_t field, std::uint32_t shift, int code)
{
    return (port & Line::Driven & ~field) | ((static_cast<std::uint32_t>(code) << shift) & field);
}

}  // namespace

void SelectInput(TuningState& state, SampleStream& stream, int inputCode)
{
    state.InputIndex = inputCode;
    stream.PortByte = WithField(stream.PortByte, Line::InputField, Line::InputShift, state.InputIndex);
}

void SelectAttenuator(TuningState& state, SampleStream& stream, int stepCode)
{
    state.AttenIndex = stepCode;
    stream.PortByte = WithField(stream.PortByte, Line::AttenField, Line::AttenShift, state.AttenIndex);
}

}  // namespace varnox
