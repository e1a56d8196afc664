/*
 * Shifts the I/Q by the dial's offset, retuning the shifter only on change.
 */
#include "dsp/DialShift.h"

namespace varnox::dsp {

std::size_t DialShift::Process(std::span<const Complex> in, std::span<Complex> out)
{
    // Relaxed: the value guards no other data.
    const int dial = dialHz_.load(std::memory_order_relaxed);
    if (dial != shifter_.ShiftHz())
        shifter_.SetShiftHz(dial);
    shifter_.process(in, out);
    return in.size();
}

}  // namespace varnox::dsp
