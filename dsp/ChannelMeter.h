// The signal in the passband, in dBFS, averaged over about a tenth of a second.
#pragma once

#include <atomic>

#include "dsp/Block.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {

// After the channel filter, so that it reads only what is heard: a station beside the
// passband, or a mirror, reads as low as the filter leaves it. Passes the channel on.
class ChannelMeter final : public IqBlock {
public:
    explicit ChannelMeter(int channelRate) : channelRate_(channelRate) {}
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;
    // Any thread.
    float Dbfs() const { return dbfs_.load(std::memory_order_relaxed); }

private:
    const int channelRate_;
    double power_ = 0;
    std::atomic<float> dbfs_{kFloorDbfs};
};

}  // namespace varnox::dsp
