// The mirror correction's cost per second of I/Q at each sample rate the sound card gives,
// as a share of one core: learning and correcting (Automatic), correcting only what the
// listener set (Manual, which still measures), and Off.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BusyBand.h"
#include "dsp/MirrorCorrection.h"
#include "sound/WavFile.h"
#include "tests/dsp/ReceiverPaths.h"
#include "tests/dsp/Synth.h"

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

// The image rejection reached on a file: ten seconds at 192 kHz of five AM stations (1 kHz
// to 90 kHz off the oscillator, -10 to -30 dBFS) and noise, through a receiver whose Q path
// is 1 dB low with 2 degrees of phase error, a short FIR and a first-order all-pass (the
// error changes across the band: 17 to 25 dB of rejection). Written as a WAV of 32-bit floats
// with the program's own writer and read back, as a listener's recording would be; the raw
// interleaved floats go beside it for other programs (VARNOX_MIRROR_DIR, /tmp by default).
// The counters are the worst station's rejection, measured by a Blackman-Harris DFT at its
// mirror over the third of a second ending 1, 2, 5 and 10 s in, and the block's reading then.
void MirrorOnFile(benchmark::State& state)
{
    using varnox::test::IqBuffer;
    const int rate = 192000;
    const char* dirEnv = std::getenv("VARNOX_MIRROR_DIR");
    const std::string dir = dirEnv ? dirEnv : "/tmp";
    const std::string wav = dir + "/mirror-test-192k.wav";
    const varnox::test::ReceiverPaths paths{.gainDb = -1, .phaseDeg = -2, .fir = {0, 0.93, 0.07}, .allPass = -0.04};
    const double stations[][2] = {{1000, 0.3}, {-7296, 0.1}, {23040, 0.03}, {-45696, 0.1}, {90048, 0.05}};
    {
        IqBuffer ideal(static_cast<std::size_t>(10 * rate));
        for (std::size_t s = 0; s < std::size(stations); ++s)
            varnox::test::AddAm(ideal, rate, stations[s][0], stations[s][1], 300 + 170 * s, 0.5);
        varnox::test::AddNoise(ideal, 1e-3, 1);
        auto iq = paths.Apply(ideal);
        varnox::test::AddNoise(iq, 3e-4, 101);
        varnox::WavWriter writer;
        std::string error;
        if (!writer.Open(wav, rate, varnox::WavSampleFormat::Float32, &error) || !writer.Write(iq.data(), iq.size(), &error) ||
            !writer.Close(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (std::FILE* raw = std::fopen((dir + "/mirror-test-192k.raw").c_str(), "wb")) {
            std::fwrite(iq.data(), sizeof(iq[0]), iq.size(), raw);
            std::fclose(raw);
        }
    }
    varnox::WavReader reader;
    std::string error;
    IqBuffer iq(static_cast<std::size_t>(10 * rate));
    if (!reader.Open(wav, false, &error) || reader.Read(iq.data(), iq.size(), &error) != static_cast<long>(iq.size())) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::size_t count = 65536, block = rate / 100;
    // Each station's rejection, printed on standard error as a line of the table in
    // docs/performance.md; the worst of them.
    const auto worst = [&](const IqBuffer& x, std::size_t end, const char* when) {
        double least = 1e9;
        std::fprintf(stderr, "%-12s", when);
        for (const auto& s : stations) {
            const double db = varnox::test::ToneDb(x, end - count, count, s[0], rate) -
                              varnox::test::ToneDb(x, end - count, count, -s[0], rate);
            std::fprintf(stderr, " %6.1f", db);
            least = std::min(least, db);
        }
        std::fprintf(stderr, "\n");
        return least;
    };
    for (auto _ : state) {
        MirrorCorrection mirror(rate, block);
        ListenSettings settings;
        settings.mirror.mode = MirrorMode::Automatic;
        mirror.Configure(settings);
        IqBuffer out(iq.size());
        std::size_t done = 0;
        for (int seconds : {1, 2, 5, 10}) {
            const std::size_t end = static_cast<std::size_t>(seconds) * rate;
            for (; done < end; done += block) mirror.Process({iq.data() + done, block}, {out.data() + done, block});
            const std::string when = std::to_string(seconds) + "s";
            state.counters["min_dB_" + when] = worst(out, end, when.c_str());
            state.counters["reading_dB_" + std::to_string(seconds) + "s"] = mirror.RejectionDb().value_or(0);
        }
        state.counters["uncorrected_min_dB"] = worst(iq, iq.size(), "uncorrected");
    }
}
BENCHMARK(MirrorOnFile)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
