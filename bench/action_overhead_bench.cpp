// What a whole action costs on top of the waits it is made of. Each action runs as the
// program runs it: the adapter module, the libftdi1 backend and a real sleeping pause, with
// libftdi1's USB calls landing on the emulated adapter (linked ahead of libftdi1), which
// takes every transfer at once. The floor of an action is the sum of its pauses; on a real
// adapter the samples' time on the lines comes on top (ft232r_wire_us, worked out from the
// sample count, not measured here; see docs/performance.md).
//
// Counters, all per action, from the median of the iterations:
//   floor_us       the pauses the action asks for
//   measured_us    the median wall-clock time of the action
//   overhead_us    measured_us - floor_us
//   overhead_pct   overhead_us as a percentage of floor_us (actions with pauses only)
//   min_us         the fastest iteration
//   samples        samples written to the adapter, counted at the emulated adapter
//   streams        bulk writes that carried them
//   ft232r_wire_us samples at the FT232R's bit-bang byte clock for divisor 78.125
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapter/D2XXUnit.h"
#include "adapter/libftdi/LibFtdiDriver.h"
#include "adapter/Pause.h"
#include "tuning/ClockGenerator.h"
#include "tuning/EepromStore.h"
#include "tuning/Preselector.h"
#include "upload/ImageUpload.h"

#include "UsbEmulator.h"

namespace varnox {
namespace {

namespace UsbEmulator = test::UsbEmulator;
using Clock = std::chrono::steady_clock;

// Divisor 78.125 on the 3 MHz base gives 38400 baud; in asynchronous bit-bang mode the
// FT232R clocks a byte out at sixteen times the baud rate.
constexpr double Ft232rSamplesPerSecond = 16.0 * 38400.0;

class CountingReporter final : public ErrorReporter {
public:
    void ShowError(const std::string& text) override
    {
        if (errors++ == 0)
            first = text;
    }
    int errors = 0;
    std::string first;
};

// The real pause, with a tally of what was asked of it.
class MeteredPause final : public Pause {
public:
    void Sleep(unsigned milliseconds) override
    {
        askedMs += milliseconds;
        real.Sleep(milliseconds);
    }
    ThreadPause real;
    unsigned long askedMs = 0;
};

class NoProgress final : public UploadProgress {
public:
    void SetPosition(int) override {}
};

struct Rig {
    Rig()
    {
        state.PllCount = 1212;
        state.OutputDivider = 10;
        state.BandFactor = 20;
        for (std::size_t i = 0; i < ImageSize; ++i)
            image.Bytes[i] = static_cast<std::uint8_t>(i * 7);
    }

    LibFtdiDriver driver;
    CountingReporter reporter;
    MeteredPause pause;
    std::unique_ptr<SampleStream> stream = std::make_unique<SampleStream>();
    D2XXUnit adapter{driver, reporter, *stream};
    BusLink link{*stream, adapter, pause};
    TuningState state;
    ImageData image;
    NoProgress progress;
};

struct Written {
    std::size_t samples = 0;
    std::size_t streams = 0;
};

// What reached the emulated adapter since the last call; the record is emptied so that it
// does not grow over a run.
Written TakeWritten()
{
    Written w;
    for (const test::UsbEvent& e : UsbEmulator::Events()) {
        if (e.kind == test::UsbEventKind::Bulk && e.ok()) {
            w.samples += e.data.size();
            ++w.streams;
        }
    }
    UsbEmulator::ClearEvents();
    return w;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times one action per iteration. The warm-up run starts libusb (the driver keeps its
// context from then on) and tells the action's pauses and samples.
void RunAction(benchmark::State& bench, const std::function<void(Rig&, int)>& action)
{
    UsbEmulator::Reset();
    Rig rig;
    action(rig, 0);
    const double floorUs = 1000.0 * static_cast<double>(rig.pause.askedMs);
    const Written first = TakeWritten();

    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(bench.max_iterations));
    int round = 1;
    for (auto _ : bench) {
        const auto start = Clock::now();
        action(rig, round);
        const auto stop = Clock::now();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        bench.SetIterationTime(seconds);
        times.push_back(1e6 * seconds);
        ++round;

        const Written w = TakeWritten();
        if (w.samples != first.samples || w.streams != first.streams) {
            bench.SkipWithError("the adapter received a different number of samples");
            break;
        }
    }
    if (rig.reporter.errors > 0) {
        bench.SkipWithError(("adapter error: " + rig.reporter.first).c_str());
        return;
    }
    if (times.empty())
        return;

    const double measured = Median(times);
    bench.counters["floor_us"] = floorUs;
    bench.counters["measured_us"] = measured;
    bench.counters["overhead_us"] = measured - floorUs;
    if (floorUs > 0)
        bench.counters["overhead_pct"] = 100.0 * (measured - floorUs) / floorUs;
    bench.counters["min_us"] = *std::min_element(times.begin(), times.end());
    bench.counters["samples"] = static_cast<double>(first.samples);
    bench.counters["streams"] = static_cast<double>(first.streams);
    bench.counters["ft232r_wire_us"] = 1e6 * static_cast<double>(first.samples) / Ft232rSamplesPerSecond;
}

// One step of the tuning scroll bar: the whole tuning stream with its settle pause.
void TuningStep(benchmark::State& bench)
{
    RunAction(bench, [](Rig& r, int round) {
        r.state.PllCount = 400 + round % 1601;
        ApplyTuning(r.state, r.link, 127);
    });
}
BENCHMARK(TuningStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void ConverterWrite(benchmark::State& bench)
{
    RunAction(bench, [](Rig& r, int round) { WritePreselector(r.link, round & 0xFF); });
}
BENCHMARK(ConverterWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3000);

void EepromStore(benchmark::State& bench)
{
    RunAction(bench, [](Rig& r, int) { StoreTuning(r.state, r.link, 127); });
}
BENCHMARK(EepromStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void FullImageUpload(benchmark::State& bench)
{
    RunAction(bench, [](Rig& r, int) {
        UploadImage(r.state, r.link, r.image, ClockGen::EepromAddress, r.progress);
    });
}
BENCHMARK(FullImageUpload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// Where the overhead goes: the two parts every action is made of, alone.

// One stream through the adapter module and libftdi1 with the context kept (the usual
// case): device list, open with libftdi1's reset and 9600 baud, bit mode, baud rate,
// one bulk write, release, close.
void PartStream(benchmark::State& bench)
{
    const auto samples = static_cast<std::uint32_t>(bench.range(0));
    RunAction(bench, [samples](Rig& r, int) {
        r.stream->SampleCount = samples;
        r.adapter.SendSamples();
    });
}
BENCHMARK(PartStream)->Arg(89)->Arg(317)->Arg(494)->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Iterations(5000);

// The same stream on a fresh driver, so libftdi1 starts libusb first: the cost the kept
// context saves on every stream after the first.
void PartFirstStream(benchmark::State& bench)
{
    UsbEmulator::Reset();
    CountingReporter reporter;
    auto stream = std::make_unique<SampleStream>();
    stream->SampleCount = 317;
    std::vector<double> times;
    for (auto _ : bench) {
        const auto start = Clock::now();
        {
            LibFtdiDriver driver;
            D2XXUnit adapter(driver, reporter, *stream);
            adapter.SendSamples();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        bench.SetIterationTime(seconds);
        times.push_back(1e6 * seconds);
        UsbEmulator::ClearEvents();
    }
    if (reporter.errors > 0) {
        bench.SkipWithError(("adapter error: " + reporter.first).c_str());
        return;
    }
    bench.counters["measured_us"] = Median(times);
}
BENCHMARK(PartFirstStream)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The real pause alone: how late the thread wakes after the time asked for.
void PartPause(benchmark::State& bench)
{
    const auto ms = static_cast<unsigned>(bench.range(0));
    ThreadPause pause;
    std::vector<double> times;
    for (auto _ : bench) {
        const auto start = Clock::now();
        pause.Sleep(ms);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        bench.SetIterationTime(seconds);
        times.push_back(1e6 * seconds);
    }
    const double measured = Median(times);
    bench.counters["floor_us"] = 1000.0 * ms;
    bench.counters["measured_us"] = measured;
    bench.counters["overhead_us"] = measured - 1000.0 * ms;
    bench.counters["overhead_pct"] = 100.0 * (measured - 1000.0 * ms) / (1000.0 * ms);
}
BENCHMARK(PartPause)->Arg(10)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PartPause)->Arg(100)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PartPause)->Arg(200)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnox

BENCHMARK_MAIN();
