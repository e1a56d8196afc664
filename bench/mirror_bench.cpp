// The mirror correction's cost per second of I/Q at each sample rate the sound card gives,
// as a share of one core: learning and correcting (Automatic), correcting only what the
// listener set (Manual, which still measures), and Off.
#include <benchmark/benchmark.h>

#include <time.h>

#include <vector>

#include "BusyBand.h"
#include "dsp/MirrorCorrection.h"

namespace {

using varnox::ListenSettings;
using varnox::MirrorMode;
using varnox::dsp::MirrorCorrection;

// CPU time of this thread: other builds share the machine, and wall time would count them.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Each iteration: one second of a busy band in 10 ms blocks, as the engine feeds it.
void MirrorOneSecond(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const auto mode = static_cast<MirrorMode>(state.range(1));
    const auto iq = varnox::bench::BusyBand(rate);
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    MirrorCorrection mirror(rate, block);
    ListenSettings settings;
    settings.mirror = {mode, 1.5f, 4.0f};
    mirror.Configure(settings);
    std::vector<std::complex<float>> out(iq.size());
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i < iq.size(); i += block) mirror.Process({iq.data() + i, block}, {out.data() + i, block});
        benchmark::DoNotOptimize(out.data());
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
    state.SetLabel(mode == MirrorMode::Automatic ? "Automatic" : mode == MirrorMode::Manual ? "Manual" : "Off");
}
BENCHMARK(MirrorOneSecond)
    ->ArgsProduct({{48000, 96000, 192000},
                   {static_cast<long>(MirrorMode::Automatic), static_cast<long>(MirrorMode::Manual), static_cast<long>(MirrorMode::Off)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
