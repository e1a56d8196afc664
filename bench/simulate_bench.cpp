// What the simulated band costs: one second of I/Q made in 10 ms reads, as the listening
// engine takes it, as a share of one core; at each capture rate, with the shipped list at
// the start tuning and with twenty stations of every kind in view.
#include <benchmark/benchmark.h>

#include <time.h>

#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "simulate/SimulatedBand.h"

namespace {

using namespace varnox;

// CPU time of this thread: other builds share the machine, and wall time would count them.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Twenty stations within ±90 kHz of 7000 kHz: ten AM, four SSB, four CW, two FT8 dials
// of three signals each.
SimulatedBand TwentyStations()
{
    std::string text;
    for (int i = 0; i < 10; ++i) text += std::to_string(6915 + 17 * i) + " AM -40\n";
    for (int i = 0; i < 4; ++i) text += std::to_string(7003 + 11 * i) + " LSB -50\n";
    for (int i = 0; i < 4; ++i) text += std::to_string(7050 + 5 * i) + " CW -60 20 CQ DE K1ABC\n";
    const std::string symbols = "3140652000000001005476704606021533433140652736011047517007334745455133543140652";
    for (int dial : {7074, 7080})
        for (int audio : {500, 1200, 1900})
            text += std::to_string(dial) + " FT8 -90 " + std::to_string(audio) + " " + symbols + " CQ K1ABC FN42\n";
    std::string error;
    return ParseBand(text, &error).value();
}

// The "core_%" counter is the CPU time per second of I/Q: the share of one core it takes;
// "stations" how many transmitters are in view (the FT8 signals of one dial are one).
void SimulateOneSecond(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const bool twenty = state.range(1) != 0;
    const SimulatedBand band = twenty ? TwentyStations() : BuiltInBand();
    const double lo = twenty ? 7000000 : 6060000;
    SimulationOptions options;
    options.realTime = false;
    auto source = OpenSimulatedBand(band, rate, std::make_shared<LocalOscillatorFeed>(lo), options);
    std::string error;
    source->Start(&error);
    std::vector<std::complex<float>> block(static_cast<std::size_t>(rate / 100));
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < 100; ++i) source->Read(block.data(), block.size(), std::chrono::milliseconds(0));
        benchmark::DoNotOptimize(block.data());
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    int inView = 0;
    for (const Station& s : band.stations)
        inView += s.mode != StationMode::Ft8 && s.hz - lo + s.LowestHz() > -rate / 2.0 && s.hz - lo + s.HighestHz() < rate / 2.0;
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
    state.counters["stations"] = inView + (twenty ? 2 : 0);
    state.SetLabel(twenty ? "twenty stations" : "the list at 6060 kHz");
}
BENCHMARK(SimulateOneSecond)->ArgsProduct({{48000, 96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
