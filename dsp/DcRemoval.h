// Takes out the sound card's DC offset, which would otherwise sit as a carrier at the local oscillator.
#pragma once

#include "dsp/Block.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {

class DcRemoval final : public IqBlock {
public:
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override
    {
        blocker_.process(in, out);
        return in.size();
    }

private:
    DcBlocker blocker_;
};

}  // namespace varnox::dsp
