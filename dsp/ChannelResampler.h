// From the I/Q's rate to the 48 kHz channel, with an anti-alias filter.
#pragma once

#include <optional>

#include "dsp/Block.h"
#include "dsp/Blocks.h"
#include "dsp/HalfbandDecimator.h"

namespace varnox::dsp {

// The sound card's rates (96 and 192 kHz) are the channel's times a power of two: those
// go through halfband stages, a quarter of the work of the general resampler (which
// other rates, from files, take) and with a flatter band and deeper rejection.
// Out may not be in; it needs MaxOutput(in.size()) samples of room.
class ChannelResampler final : public IqBlock {
public:
    ChannelResampler(int inputRate, int channelRate)
        : decimator_(Halves(inputRate, channelRate) ? std::make_optional<HalfbandDecimator>(inputRate / channelRate)
                                                    : std::nullopt),
          resampler_(decimator_ ? channelRate : inputRate, channelRate) {}
    std::size_t MaxOutput(std::size_t n) const { return decimator_ ? decimator_->MaxOutput(n) : resampler_.MaxOutput(n); }
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override
    {
        return decimator_ ? decimator_->Process(in, out) : resampler_.process(in, out);
    }

private:
    static bool Halves(int inputRate, int channelRate)
    {
        return channelRate > 0 && inputRate % channelRate == 0 && HalfbandDecimator::Takes(inputRate / channelRate);
    }

    std::optional<HalfbandDecimator> decimator_;
    Resampler resampler_;  // passes straight through when the decimator does the work
};

}  // namespace varnox::dsp
