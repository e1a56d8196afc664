// The filtered channel to audio by the mode in force: AM by its envelope, SSB by its
// sideband, CW by a beat oscillator.
#pragma once

#include "dsp/Block.h"
#include "dsp/ModeSwitch.h"

namespace varnox::dsp {

class Detector final : public DetectorBlock {
public:
    explicit Detector(ModeSwitch& mode) : mode_(mode) {}
    std::size_t Process(std::span<const Complex> in, std::span<float> out) override
    {
        mode_.Current().demodulate(in, out);
        return in.size();
    }

private:
    ModeSwitch& mode_;
};

}  // namespace varnox::dsp
