// What drawing the band costs the window: the spectrum and the waterfall at 25 pictures a
// second, as the Listen window's poll hands them frames, drawn on Qt's offscreen platform.
// "core_%" is the window thread's CPU time per second of listening: its share of one core,
// on top of the listening path's own (varnox_listen_bench).
#include <benchmark/benchmark.h>

#include "BusyBand.h"

#include <QApplication>

#include <time.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <vector>

#include "dsp/ListenChain.h"
#include "listen/SpectrumView.h"

namespace {

using varnox::SpectrumView;
using varnox::dsp::ListenChain;

constexpr int FramesPerSecond = 25;

// CPU time of this thread: other builds share the machine, and wall time would count them.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Frames of a busy band (a dozen AM stations in noise) as the listening path makes them at
// that rate, one second's worth, so the waterfall's lines differ as they do on the air.
std::vector<std::vector<float>> SecondOfFrames(int rate)
{
    const std::vector<std::complex<float>> iq = varnox::bench::BusyBand(rate);
    const std::size_t block = static_cast<std::size_t>(rate / FramesPerSecond);
    ListenChain chain({.sampleRate = rate, .maxBlock = block});
    std::vector<float> audio(chain.MaxAudioFrames(block));
    std::vector<std::vector<float>> frames;
    for (std::size_t i = 0; i + block <= iq.size(); i += block) {
        chain.Process({iq.data() + i, block}, audio);
        frames.push_back(chain.LatestSpectrum().dbfs);
    }
    return frames;
}

// Each iteration: one second of listening, 25 frames each added and drawn at once (what
// the poll and the paint that follows it do). Sizes: the view in the Listen window as it
// first opens (900 x 560), and in that window maximised on a full-HD screen.
void DrawOneSecond(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    const auto frames = SecondOfFrames(rate);
    SpectrumView view;
    view.resize(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    view.SetTuning(6060000, 6075000, -4500, 4500);
    view.show();
    QApplication::processEvents();
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (const auto& frame : frames) {
            view.AddFrame(frame, rate);
            view.repaint();
        }
        QApplication::processEvents();
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
    state.counters["bins"] = static_cast<double>(frames.front().size());
}
BENCHMARK(DrawOneSecond)
    ->ArgsProduct({{48000, 96000, 192000}, {660}, {390}})
    ->ArgsProduct({{48000, 96000, 192000}, {1660}, {880}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
