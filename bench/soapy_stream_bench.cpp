// The SoapySDR device's receive stream: what a second of I/Q at 192 kHz costs between the
// capture and the host's buffer (the remainder mix, swap, conversion), with a capture that
// hands samples over at once so that only the module's own work is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <SoapySDR/Formats.hpp>

#include "dsp/Blocks.h"
#include "soapy/VarnoxDevice.h"
#include "tests/support/Recorders.h"

namespace varnox {
namespace {

constexpr int Rate = 192000;

std::vector<std::complex<float>> Tone(std::size_t n)
{
    std::vector<std::complex<float>> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = 0.5f * std::polar(1.0f, static_cast<float>(std::fmod(2 * std::numbers::pi * 3000.0 * i / Rate,
                                                                     2 * std::numbers::pi)));
    return x;
}

// A sound card that always has the samples ready.
class InstantSource final : public IqSource {
public:
    InstantSource() : tone_(Tone(Rate)) {}
    bool Start(std::string*) override { return true; }
    void Stop() override {}
    long Read(std::complex<float>* out, std::size_t maxFrames, std::chrono::microseconds) override
    {
        const std::size_t n = std::min(maxFrames, tone_.size() - at_);
        std::memcpy(out, tone_.data() + at_, n * sizeof *out);
        at_ = (at_ + n) % tone_.size();
        return static_cast<long>(n);
    }
    std::uint64_t LostFrames() const override { return 0; }
    int SampleRate() const override { return Rate; }
    std::string LastError() const override { return ""; }

private:
    std::vector<std::complex<float>> tone_;
    std::size_t at_ = 0;
};

// One iteration is one second of I/Q through readStream, in the host's usual reads of one
// MTU: the time per iteration is the share of one core the stream takes.
void ReadOneSecond(benchmark::State& state, const char* format, bool swap)
{
    DeviceArgs args;
    args.rate = Rate;
    auto device = std::make_unique<VarnoxDevice>(std::make_unique<test::RecordingDriver>(), args,
                                                 [](int, bool, std::shared_ptr<const LocalOscillatorFeed>, std::string*) {
                                                     return std::make_unique<InstantSource>();
                                                 });
    device->setFrequency(SOAPY_SDR_RX, 0, 7051234, {});  // a remainder to mix away
    device->writeSetting("swap_iq", swap ? "true" : "false");
    SoapySDR::Stream* stream = device->setupStream(SOAPY_SDR_RX, format, {0}, {});
    device->activateStream(stream, 0, 0, 0);
    const std::size_t mtu = device->getStreamMTU(stream);
    std::vector<std::complex<float>> buffer(mtu);
    void* buffs[] = {buffer.data()};
    for (auto _ : state) {
        for (long done = 0; done < Rate;) {
            int flags = 0;
            long long timeNs = 0;
            done += device->readStream(stream, buffs, mtu, flags, timeNs, 100000);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * Rate);
    device->closeStream(stream);
}

void BM_StreamSecondCF32(benchmark::State& state) { ReadOneSecond(state, SOAPY_SDR_CF32, false); }
void BM_StreamSecondCS16(benchmark::State& state) { ReadOneSecond(state, SOAPY_SDR_CS16, false); }
void BM_StreamSecondCF32Swapped(benchmark::State& state) { ReadOneSecond(state, SOAPY_SDR_CF32, true); }
BENCHMARK(BM_StreamSecondCF32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSecondCS16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSecondCF32Swapped)->Unit(benchmark::kMillisecond);

// The remainder mix alone.
void BM_MixSecond(benchmark::State& state)
{
    auto x = Tone(Rate);
    dsp::FrequencyShifter shift(Rate);
    shift.SetShiftHz(1234.5);
    for (auto _ : state) {
        shift.process(x, x);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_MixSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnox

BENCHMARK_MAIN();
