// Keeps the passband of the mode in force alone, around the dial at 0 Hz of the channel.
#pragma once

#include "dsp/Block.h"
#include "dsp/ModeSwitch.h"

namespace varnox::dsp {

class ChannelFilter final : public IqBlock {
public:
    explicit ChannelFilter(ModeSwitch& mode) : mode_(mode) {}
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override
    {
        mode_.Current().filter(in, out);
        return in.size();
    }

private:
    ModeSwitch& mode_;
};

}  // namespace varnox::dsp
