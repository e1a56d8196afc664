// The listening path's cost per second of I/Q at each sample rate the sound card gives:
// demodulator and spectrum (25 frames a second), as a share of one core; and the delay
// from a click in the I/Q to the click in the audio.
#include <benchmark/benchmark.h>

#include "BusyBand.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/Blocks.h"
#include "dsp/ChannelResampler.h"
#include "dsp/ClockMatch.h"
#include "dsp/ListenChain.h"
#include "dsp/StrongestSignals.h"

#include <liquid/liquid.h>

namespace {

using varnox::dsp::ListenChain;
using varnox::Mode;

using varnox::bench::BusyBand;

// CPU time of this thread: other builds share the machine, and wall time would count them.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Feeds the second of I/Q through the chain in blocks, once an iteration, and sets
// "core_%": the CPU time per second of I/Q.
void RunSeconds(benchmark::State& state, ListenChain& chain, const std::vector<std::complex<float>>& iq,
                std::size_t block)
{
    std::vector<float> audio(chain.MaxAudioFrames(block));
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i < iq.size(); i += block) chain.Process({iq.data() + i, block}, audio);
        benchmark::DoNotOptimize(audio.data());
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}

// Each iteration: one second of the busy band in 10 ms blocks, as the engine feeds it,
// the dial a thirteenth of the rate above the oscillator. The "core_%" counter is the CPU
// time per second of I/Q: the share of one core it takes.
void ListenOneSecondWith(benchmark::State& state, int rate, const varnox::ListenSettings& settings)
{
    const auto iq = BusyBand(rate);
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    ListenChain chain({.sampleRate = rate, .maxBlock = block}, settings, rate / 13);
    RunSeconds(state, chain, iq, block);
}

void ListenOneSecond(benchmark::State& state)
{
    const auto mode = static_cast<Mode>(state.range(1));
    ListenOneSecondWith(state, static_cast<int>(state.range(0)), varnox::SettingsFor(mode));
    state.SetLabel(std::string(varnox::ModeName(mode)));
}
BENCHMARK(ListenOneSecond)
    ->ArgsProduct({{48000, 96000, 192000}, {static_cast<long>(Mode::Am), static_cast<long>(Mode::Usb), static_cast<long>(Mode::Cw)}})
    ->Unit(benchmark::kMillisecond);

// The same second with every listening tool on (mirror correction learning, noise blanker,
// automatic notch, noise reduction, squelch), beside the chain with them off: what the
// tools add together.
void ListenOneSecondEveryToolOn(benchmark::State& state)
{
    const bool on = state.range(1) != 0;
    varnox::ListenSettings settings = varnox::SettingsFor(Mode::Am);
    if (on) {
        settings.mirror.mode = varnox::MirrorMode::Automatic;
        settings.blanker.on = true;
        settings.notch.automatic = true;
        settings.noiseReduction.on = true;
        settings.squelch.level = 0.3f;
    }
    ListenOneSecondWith(state, static_cast<int>(state.range(0)), settings);
    state.SetLabel(on ? "tools on" : "tools off");
}
BENCHMARK(ListenOneSecondEveryToolOn)->ArgsProduct({{48000, 96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

// The same second in AM with the outputs for other programs on: the I/Q moved and
// resampled to 48 kHz, and the audio at its own gain.
void ListenOneSecondWithOutputsForOtherPrograms(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const auto iq = BusyBand(rate);
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    ListenChain chain({.sampleRate = rate, .maxBlock = block, .iqOut = true, .audioOut = true},
                      varnox::SettingsFor(Mode::Am), rate / 13);
    chain.SetIqOutShiftHz(rate / 13 - 12000);
    std::vector<float> audio(chain.MaxAudioFrames(block));
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i < iq.size(); i += block) {
            chain.Process({iq.data() + i, block}, audio);
            benchmark::DoNotOptimize(chain.IqOut().data());
        }
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(ListenOneSecondWithOutputsForOtherPrograms)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

// The same second in AM with 0 to 3 receivers beside the first, each in USB at a dial of
// its own, mixed into the audio (1) or on an output of its own (2): what each one costs.
void ListenOneSecondWithSideReceivers(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const int sides = static_cast<int>(state.range(1));
    const bool mixed = state.range(2) == 1;
    const auto iq = BusyBand(rate);
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    ListenChain chain({.sampleRate = rate, .maxBlock = block, .sides = ListenChain::kMaxSides},
                      varnox::SettingsFor(Mode::Am), rate / 13);
    for (int i = 0; i < sides; ++i) {
        chain.Side(i).ApplySettings(varnox::SettingsFor(Mode::Usb));
        chain.Side(i).SetDialFromLocalOscillatorHz(-rate / (5 + i));
        chain.SetSideMixed(i, mixed);
        chain.SetSideActive(i, true);
    }
    RunSeconds(state, chain, iq, block);
    state.SetLabel(std::to_string(sides) + (mixed ? " mixed" : " own output"));
}
BENCHMARK(ListenOneSecondWithSideReceivers)
    ->ArgsProduct({{48000, 96000, 192000}, {0, 1, 2, 3}, {1}})
    ->Args({192000, 1, 2})
    ->Args({192000, 3, 2})
    ->Unit(benchmark::kMillisecond);

// The output's clock matching: one second of 48 kHz audio (1) or I/Q (2) through the
// resampler whose rate the loop nudges, in 10 ms blocks.
void NudgedResamplerOneSecond(benchmark::State& state)
{
    const bool iq = state.range(0) == 2;
    varnox::dsp::NudgedResampler resampler(iq);
    resampler.SetRatio(1 + 100e-6);
    std::vector<float> audio(480, 0.1f), audioOut(resampler.MaxOutput(480));
    std::vector<std::complex<float>> samples(480, {0.1f, 0.1f}), samplesOut(resampler.MaxOutput(480));
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(iq ? resampler.Process(samples, samplesOut) : resampler.Process(audio, audioOut));
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(NudgedResamplerOneSecond)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// From the I/Q's rate to the 48 kHz channel, one second of the busy band in 10 ms
// blocks: the channel's resampler (1, halfband stages at 96 and 192 kHz) against the
// general resampler it replaced there (0).
void ChannelResamplerOneSecond(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const auto iq = BusyBand(rate);
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    varnox::dsp::ChannelResampler channel(rate, ListenChain::kAudioRate);
    varnox::dsp::Resampler general(rate, ListenChain::kAudioRate);
    std::vector<std::complex<float>> out(std::max(channel.MaxOutput(block), general.MaxOutput(block)));
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i < iq.size(); i += block)
            benchmark::DoNotOptimize(state.range(1) ? channel.Process({iq.data() + i, block}, out)
                                                    : general.process({iq.data() + i, block}, out));
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
    state.SetLabel(state.range(1) ? "halfband stages" : "general resampler");
}
BENCHMARK(ChannelResamplerOneSecond)->ArgsProduct({{96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

// What the window adds on its side for each frame it draws: finding the strongest signals.
void StrongestSignalsPerFrame(benchmark::State& state)
{
    const int rate = 192000;
    const auto iq = BusyBand(rate);
    ListenChain chain({.sampleRate = rate, .maxBlock = 1920});
    std::vector<float> audio(chain.MaxAudioFrames(1920));
    for (std::size_t i = 0; i < iq.size(); i += 1920) chain.Process({iq.data() + i, 1920}, audio);
    const auto& frame = chain.LatestSpectrum();
    for (auto _ : state) benchmark::DoNotOptimize(varnox::dsp::FindStrongestSignals(frame));
}
BENCHMARK(StrongestSignalsPerFrame)->Unit(benchmark::kMicrosecond);

// A carrier switched on in the middle of silence; the delay is from that sample to the
// first audio sample above a tenth of the final level, in milliseconds, through the DSP
// alone (the engine's 10 ms blocks and the output's buffer come on top: docs/performance.md).
void ClickDelay(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const auto mode = static_cast<Mode>(state.range(1));
    double delayMs = 0;
    for (auto _ : state) {
        varnox::ListenSettings settings = varnox::SettingsFor(mode);
        settings.agc = false;
        settings.manualGainDb = 20;
        settings.volume = 1;
        ListenChain chain({.sampleRate = rate, .maxBlock = static_cast<std::size_t>(rate / 100)}, settings, 10000);
        std::vector<std::complex<float>> iq(rate);
        const std::size_t onset = rate / 2;
        for (std::size_t n = onset; n < iq.size(); ++n)
            iq[n] = std::polar(0.1f, static_cast<float>(std::fmod(2 * M_PI * (10000 + (mode == Mode::Am ? 0 : 1000)) * n / rate, 2 * M_PI)));
        std::vector<float> audio(chain.MaxAudioFrames(iq.size()));
        const std::size_t n = chain.Process(iq, audio);
        float final = 0;
        for (std::size_t i = n - 4800; i < n; ++i) final = std::max(final, std::abs(audio[i]));
        std::size_t first = 0;
        while (first < n && std::abs(audio[first]) < 0.1f * final) ++first;
        delayMs = 1000.0 * first / ListenChain::kAudioRate - 1000.0 * onset / rate;
    }
    state.counters["delay_ms"] = delayMs;
    state.SetLabel(std::string(varnox::ModeName(mode)));
}
BENCHMARK(ClickDelay)
    ->ArgsProduct({{48000, 192000}, {static_cast<long>(Mode::Am), static_cast<long>(Mode::Usb)}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The shift to the dial: liquid-dsp's oscillator against the phasor the chain uses, for
// speed (one second of I/Q at 192 kHz) and for the strongest spur it leaves, in dB below
// the shifted tone ("spur_dBc", measured with the chain's own spectrum, whose floor for
// this is about -96 dB).
template <typename Shift>
void ShiftOneSecond(benchmark::State& state, Shift shift)
{
    const int rate = 192000;
    std::vector<std::complex<float>> tone(rate), out(rate);
    for (int n = 0; n < rate; ++n)
        tone[n] = std::polar(1.0f, static_cast<float>(std::remainder(2 * M_PI * 13345.0 * n / rate, 2 * M_PI)));
    for (auto _ : state) {
        shift(tone, out);
        benchmark::DoNotOptimize(out.data());
    }
    varnox::dsp::Spectrum spectrum(rate, 1, 8192, 1.0f);
    spectrum.process(out);
    const auto& db = spectrum.Latest().dbfs;
    const auto peak = std::max_element(db.begin(), db.end()) - db.begin();
    float worst = -300;
    for (long k = 0; k < static_cast<long>(db.size()); ++k)
        if (std::abs(k - peak) > 8) worst = std::max(worst, db[k]);
    state.counters["spur_dBc"] = worst - db[peak];
}

void ShiftLiquidNco(benchmark::State& state)
{
    nco_crcf nco = nco_crcf_create(LIQUID_NCO);
    nco_crcf_set_frequency(nco, static_cast<float>(2 * M_PI * 12345.0 / 192000));
    ShiftOneSecond(state, [&](std::vector<std::complex<float>>& in, std::vector<std::complex<float>>& out) {
        nco_crcf_mix_block_down(nco, in.data(), out.data(), static_cast<unsigned>(in.size()));
    });
    nco_crcf_destroy(nco);
}
BENCHMARK(ShiftLiquidNco)->Unit(benchmark::kMillisecond);

void ShiftPhasor(benchmark::State& state)
{
    varnox::dsp::FrequencyShifter shifter(192000);
    shifter.SetShiftHz(12345);
    ShiftOneSecond(state, [&](std::vector<std::complex<float>>& in, std::vector<std::complex<float>>& out) {
        shifter.process(in, out);
    });
}
BENCHMARK(ShiftPhasor)->Unit(benchmark::kMillisecond);

}  // namespace
