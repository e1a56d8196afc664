// From the I/Q's rate to the 48 kHz channel, with an anti-alias filter.
#pragma once

#include "dsp/Block.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {

// Out may not be in; it needs MaxOutput(in.size()) samples of room.
class ChannelResampler final : public IqBlock {
public:
    ChannelResampler(int inputRate, int channelRate) : resampler_(inputRate, channelRate) {}
    std::size_t MaxOutput(std::size_t n) const { return resampler_.MaxOutput(n); }
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override
    {
        return resampler_.process(in, out);
    }

private:
    Resampler resampler_;
};

}  // namespace varnox::dsp
