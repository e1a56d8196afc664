// Moves the dial's place in the I/Q to 0 Hz: where it sits comes from whoever tunes, any time.
#pragma once

#include <atomic>

#include "dsp/Block.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {

// The dial's place is read once a run, so a turn of the dial is heard within a block, and
// the shifter changes frequency between runs without a phase jump.
class DialShift final : public IqBlock {
public:
    DialShift(int sampleRate, const std::atomic<int>& dialFromLocalOscillatorHz)
        : shifter_(sampleRate), dialHz_(dialFromLocalOscillatorHz)
    {
    }
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

private:
    FrequencyShifter shifter_;
    const std::atomic<int>& dialHz_;
};

}  // namespace varnox::dsp
