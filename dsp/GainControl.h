// Holds the channel at a steady level whatever the station's strength (the AGC); off, the
// listener's manual gain.
#pragma once

#include "dsp/Block.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {

class GainControl final : public IqBlock {
public:
    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override
    {
        agc_.process(in, out);
        return in.size();
    }

private:
    Agc agc_;
    float manualGainDb_ = 0;
};

}  // namespace varnox::dsp
