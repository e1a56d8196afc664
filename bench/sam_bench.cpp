// What the synchronous AM detector, the AGC and the signal meter cost per second of I/Q at
// each rate the sound card gives, as a share of one core, beside what they stand in for
// (the envelope detector, the chain's AGC). All three run at the 48 kHz channel rate,
// after the resampler, so a second of I/Q is 48,000 channel samples whatever its rate:
// the figures come out the same at 48, 96 and 192 kHz.
#include <benchmark/benchmark.h>

#include <time.h>

#include <complex>
#include <functional>
#include <vector>

#include "BusyBand.h"
#include "dsp/AgcBlock.h"
#include "dsp/Blocks.h"
#include "dsp/Demodulator.h"
#include "dsp/SignalMeter.h"
#include "dsp/SyncAmDetector.h"

namespace {

using varnox::Mode;
using varnox::dsp::Complex;

constexpr int kChannelRate = 48000;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// One second of the busy band at `rate`, brought to the channel as the chain brings it:
// the station at rate/13 shifted to 0 Hz, resampled to 48 kHz, through the mode's filter.
std::vector<Complex> Channel(int rate, Mode mode)
{
    auto iq = varnox::bench::BusyBand(rate);
    varnox::dsp::FrequencyShifter shifter(rate);
    shifter.SetShiftHz(rate / 13);
    shifter.process(iq, iq);
    varnox::dsp::Resampler resampler(rate, kChannelRate);
    std::vector<Complex> channel(resampler.MaxOutput(iq.size()));
    channel.resize(resampler.process(iq, channel));
    varnox::dsp::Demodulator filter(mode, 0, kChannelRate);
    filter.filter(channel, channel);
    return channel;
}

// Each iteration: the second of channel in 10 ms runs, as the engine feeds the chain.
void PerSecond(benchmark::State& state, Mode mode, const std::function<void(std::span<Complex>)>& run)
{
    const int rate = static_cast<int>(state.range(0));
    auto channel = Channel(rate, mode);
    const std::size_t block = kChannelRate / 100;
    double cpuSeconds = 0;
    for (auto _ : state) {
        auto work = channel;
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i + block <= work.size(); i += block) run({work.data() + i, block});
        cpuSeconds += ThreadCpuSeconds() - start;
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}

void SyncAm(benchmark::State& state, Mode mode)
{
    varnox::dsp::SyncAmDetector detector(kChannelRate);
    varnox::ListenSettings settings;
    settings.mode = mode;
    detector.Configure(settings);
    std::vector<float> audio(kChannelRate / 100);
    PerSecond(state, mode, [&](std::span<Complex> in) { detector.Process(in, audio); });
    state.SetLabel(std::string(varnox::ModeName(mode)) + (detector.Locked() ? ", locked" : ", not locked"));
}
void SyncAmSam(benchmark::State& state) { SyncAm(state, Mode::Sam); }
void SyncAmSah(benchmark::State& state) { SyncAm(state, Mode::Sah); }

void EnvelopeAm(benchmark::State& state)
{
    varnox::dsp::Demodulator am(Mode::Am, 0, kChannelRate);
    std::vector<float> audio(kChannelRate / 100);
    PerSecond(state, Mode::Am, [&](std::span<Complex> in) { am.demodulate(in, audio); });
}

void AgcAt(benchmark::State& state, Mode mode)
{
    varnox::dsp::AgcBlock agc(kChannelRate);
    varnox::ListenSettings settings;
    settings.mode = mode;
    agc.Configure(settings);
    PerSecond(state, mode, [&](std::span<Complex> in) { agc.Process(in, in); });
    state.SetLabel(std::string(varnox::ModeName(mode)) + ", medium");
}
void AgcBlockUsb(benchmark::State& state) { AgcAt(state, Mode::Usb); }
void AgcBlockAm(benchmark::State& state) { AgcAt(state, Mode::Am); }

void ChainAgcLiquid(benchmark::State& state)
{
    varnox::dsp::Agc agc;
    PerSecond(state, Mode::Usb, [&](std::span<Complex> in) { agc.process(in, in); });
}

void SignalMeter(benchmark::State& state)
{
    varnox::dsp::SignalMeter meter(kChannelRate);
    PerSecond(state, Mode::Am, [&](std::span<Complex> in) { meter.Process(in, in); });
}

#define AT_EACH_RATE(f) BENCHMARK(f)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond)
AT_EACH_RATE(SyncAmSam);
AT_EACH_RATE(SyncAmSah);
AT_EACH_RATE(EnvelopeAm);
AT_EACH_RATE(AgcBlockUsb);
AT_EACH_RATE(AgcBlockAm);
AT_EACH_RATE(ChainAgcLiquid);
AT_EACH_RATE(SignalMeter);

}  // namespace
