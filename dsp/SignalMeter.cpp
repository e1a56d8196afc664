#include "dsp/SignalMeter.h"

#include <algorithm>
#include <cmath>

#include "demod/SignalStrength.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {
namespace {
constexpr double kAverageSeconds = 0.1;
}  // namespace

SignalMeter::SignalMeter(int channelRate)
    : rate_(channelRate), dbfs_(kFloorDbfs), calibrationDb_(ListenSettings{}.meter.calibrationDb)
{
}

void SignalMeter::Configure(const ListenSettings& settings)
{
    calibrationDb_.store(settings.meter.calibrationDb, std::memory_order_relaxed);
}

std::size_t SignalMeter::Process(std::span<const Complex> in, std::span<Complex> out)
{
    const std::size_t n = std::min(in.size(), out.size());
    if (n == 0) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += in[i].real() * in[i].real() + in[i].imag() * in[i].imag();
    if (out.data() != in.data()) std::copy_n(in.begin(), n, out.begin());
    // One pole of 0.1 s, stepped by the run's length: how the chain cuts the channel into
    // runs does not change the averaging.
    power_ += (1 - std::exp(-static_cast<double>(n) / (kAverageSeconds * rate_))) * (sum / n - power_);
    dbfs_.store(power_ > 0 ? std::max(kFloorDbfs, static_cast<float>(10 * std::log10(power_))) : kFloorDbfs,
                std::memory_order_relaxed);
    return n;
}

int SignalMeter::Strength() const { return StrengthDb(Dbm()); }
int SignalMeter::RawStr() const { return RawStrength(Dbfs()); }

}  // namespace varnox::dsp
