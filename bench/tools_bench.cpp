// The listening tools' cost per second of I/Q, as a share of one core: the noise blanker
// at the I/Q rate (48, 96 and 192 kHz), the others on the 48 kHz audio and channel, which
// every I/Q rate gives alike. Each is on, on a signal that gives it work.
#include <benchmark/benchmark.h>

#include "BusyBand.h"

#include <time.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/AutoNotch.h"
#include "dsp/NoiseBlanker.h"
#include "dsp/NoiseReduction.h"
#include "dsp/RecordingTap.h"
#include "dsp/Squelch.h"
#include "tests/dsp/Voice.h"

namespace {

using varnox::ListenSettings;
constexpr int kAudioRate = 48000;

// CPU time of this thread: other builds share the machine, and wall time would count them.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// One second of samples through `process` in 10 ms blocks, as the engine feeds it; the
// "core_%" counter is the CPU time per second of signal.
template <typename Sample, typename Process>
void PerSecond(benchmark::State& state, std::vector<Sample>& signal, int rate, Process process)
{
    std::vector<Sample> out(signal.size());
    const std::size_t block = static_cast<std::size_t>(rate / 100);
    for (std::size_t i = 0; i < signal.size(); i += block) process(&signal[i], &out[i], block);  // settled first
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i < signal.size(); i += block) process(&signal[i], &out[i], block);
        benchmark::DoNotOptimize(out.data());
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}

// A busy band with an impulse 40 dB over its stations every 10 ms (ignition), or none.
void NoiseBlankerOneSecond(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const bool impulses = state.range(1) != 0;
    auto iq = varnox::bench::BusyBand(rate);
    if (impulses)
        for (int n = rate / 200; n < rate; n += rate / 100) iq[static_cast<std::size_t>(n)] += 2.0f;
    varnox::dsp::NoiseBlanker blanker(rate);
    ListenSettings settings;
    settings.blanker.on = true;
    blanker.Configure(settings);
    PerSecond(state, iq, rate, [&](const std::complex<float>* in, std::complex<float>* out, std::size_t n) {
        blanker.Process({in, n}, {out, n});
    });
    state.SetLabel(impulses ? "100 impulses/s" : "no impulses");
}
BENCHMARK(NoiseBlankerOneSecond)->ArgsProduct({{48000, 96000, 192000}, {0, 1}})->Unit(benchmark::kMillisecond);

// A voice with a little hiss in an SSB passband, as the audio tools hear it.
std::vector<float> VoiceInHiss(double hissRms)
{
    auto voice = varnox::test::MakeVoice(kAudioRate, 1.0, 0.1, 2);
    std::mt19937 random(3);
    std::normal_distribution<float> gauss(0, static_cast<float>(hissRms));
    for (auto& x : voice.audio) x += gauss(random);
    varnox::test::BandLimit(voice.audio, kAudioRate, 300, 2700);
    return voice.audio;
}

// Three whistles on the voice, notched (the analysis found them while settling).
void AutoNotchOneSecond(benchmark::State& state)
{
    auto audio = VoiceInHiss(0.01);
    for (std::size_t n = 0; n < audio.size(); ++n)
        for (const double hz : {450.0, 1234.5, 2450.0}) audio[n] += static_cast<float>(0.1 * std::cos(2 * M_PI * hz * n / kAudioRate));
    varnox::dsp::AutoNotch notch(kAudioRate);
    ListenSettings settings;
    settings.notch = {.automatic = true, .manualHz = 1800};
    notch.Configure(settings);
    std::vector<float> scratch(audio.size());
    for (int second = 0; second < 2; ++second) notch.Process(audio, scratch);  // found by now
    PerSecond(state, audio, kAudioRate, [&](const float* in, float* out, std::size_t n) { notch.Process({in, n}, {out, n}); });
    state.SetLabel(std::to_string(notch.NotchCount()) + " found + 1 manual");
}
BENCHMARK(AutoNotchOneSecond)->Unit(benchmark::kMillisecond);

void NoiseReductionOneSecond(benchmark::State& state)
{
    auto audio = VoiceInHiss(0.05);
    varnox::dsp::NoiseReduction reduction(kAudioRate);
    ListenSettings settings;
    settings.noiseReduction.on = true;
    reduction.Configure(settings);
    PerSecond(state, audio, kAudioRate, [&](const float* in, float* out, std::size_t n) { reduction.Process({in, n}, {out, n}); });
}
BENCHMARK(NoiseReductionOneSecond)->Unit(benchmark::kMillisecond);

// The level block on the channel and the gate on the audio, a station there half the time.
void SquelchOneSecond(benchmark::State& state)
{
    std::vector<std::complex<float>> channel(kAudioRate);
    std::vector<float> audio(kAudioRate, 0.25f);
    std::mt19937 random(5);
    std::normal_distribution<float> gauss(0, 1e-4f);
    for (std::size_t n = 0; n < channel.size(); ++n)
        channel[n] = {gauss(random) + (n < channel.size() / 2 ? 0.01f : 0.0f), gauss(random)};
    varnox::dsp::Squelch squelch(kAudioRate);
    ListenSettings settings;
    settings.squelch.level = 0.5f;  // -75 dBFS: the station opens it, the noise does not
    squelch.Configure(settings);
    std::vector<float> out(audio.size());
    double cpuSeconds = 0;
    const std::size_t block = kAudioRate / 100;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t i = 0; i < channel.size(); i += block) {
            squelch.Level().Process({&channel[i], block}, {&channel[i], block});
            squelch.Gate().Process({&audio[i], block}, {&out[i], block});
        }
        benchmark::DoNotOptimize(out.data());
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(SquelchOneSecond)->Unit(benchmark::kMillisecond);

// What a recording's copy of the audio costs, recording or not: it is always taken.
void RecordingTapOneSecond(benchmark::State& state)
{
    auto audio = VoiceInHiss(0.05);
    varnox::dsp::RecordingTap tap(kAudioRate / 100);
    PerSecond(state, audio, kAudioRate, [&](const float* in, float* out, std::size_t n) { tap.Process({in, n}, {out, n}); });
}
BENCHMARK(RecordingTapOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
