/*
 * Blends each block's mean power into a running linear average, publishes that in dB through an
 * atomic, and passes the samples on unchanged.
 */
#include "dsp/ChannelMeter.h"

#include <algorithm>
#include <cmath>

namespace varnox::dsp {

namespace {

constexpr double AveragingSeconds = 0.1;

}  // namespace

std::size_t ChannelMeter::Process(std::span<const Complex> in, std::span<Complex> out)
{
    const std::size_t n = in.size();
    if (n > 0) {
        double power = 0;
        for (const auto& s : in)
            power += std::norm(s);
        power /= static_cast<double>(n);
        // The weight follows block length: 480 samples at 48 kHz give 480 / 4800 = 0.1. The cap
        // keeps longer blocks from overshooting.
        const double a = std::min(1.0, static_cast<double>(n) / (AveragingSeconds * channelRate_));
        power_ += a * (power - power_);
        dbfs_.store(power_ > 0 ? std::max(kFloorDbfs, static_cast<float>(10 * std::log10(power_))) : kFloorDbfs,
                    std::memory_order_relaxed);
    }
    if (out.data() != in.data())
        std::copy(in.begin(), in.end(), out.begin());
    return n;
}

}  // namespace varnox::dsp
