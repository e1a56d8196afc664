// What drawing the band costs the window: the spectrum and the waterfall at 25 pictures a
// second, as the Listen window's poll hands them frames, drawn on Qt's offscreen platform:
// as the view opens, as a listener sets it, with the dial moving, and hidden.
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

// One second of listening, 25 frames each added and drawn at once (what the poll and the
// paint that follows it do), `between` run before each frame.
template <typename Between>
void Listen(benchmark::State& state, SpectrumView& view, int rate, Between between)
{
    const auto frames = SecondOfFrames(rate);
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (const auto& frame : frames) {
            between();
            view.AddFrame(frame, rate);
            if (view.isVisible())
                view.repaint();
        }
        QApplication::processEvents();
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
    state.counters["bins"] = static_cast<double>(frames.front().size());
}

// Sizes: the view in the Listen window as it first opens (900 x 560), and in that window
// maximised on a full-HD screen.
void Shown(SpectrumView& view, const benchmark::State& state)
{
    view.resize(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    view.SetTuning(6060000, 6075000, -4500, 4500);
    view.show();
    QApplication::processEvents();
}

// The view as it opens: the whole passband, no averaging, no peaks.
void DrawOneSecond(benchmark::State& state)
{
    SpectrumView view;
    Shown(view, state);
    Listen(state, view, static_cast<int>(state.range(0)), [] {});
}

// As a listener sets it for a station: 12 kHz around the dial, averaging over 8 frames,
// peaks held (a second line).
void DrawOneSecondZoomedWithPeaks(benchmark::State& state)
{
    SpectrumView view;
    Shown(view, state);
    view.SetState({.averageFrames = 8, .peakHold = true, .spanHz = 12000});
    Listen(state, view, static_cast<int>(state.range(0)), [] {});
}

// The dial moved before every frame while zoomed (an arrow held, a client sweeping): the
// view moves each time, so the scale, the axis and the whole waterfall are drawn again.
void DrawOneSecondTunedEachFrame(benchmark::State& state)
{
    SpectrumView view;
    Shown(view, state);
    view.SetState({.spanHz = 12000});
    // Back and forth, so that the view never reaches the edge of the I/Q and stops.
    int step = 0;
    Listen(state, view, static_cast<int>(state.range(0)), [&] {
        view.SetTuning(6060000, 6075000 + (++step % 2) * 10, -4500, 4500);
    });
}

// The window hidden or minimised: the frames are only kept.
void HiddenOneSecond(benchmark::State& state)
{
    SpectrumView view;
    Shown(view, state);
    view.hide();
    Listen(state, view, static_cast<int>(state.range(0)), [] {});
}

#define SIZES(name)                                                   \
    BENCHMARK(name)                                                   \
        ->ArgsProduct({{48000, 96000, 192000}, {660}, {390}})         \
        ->ArgsProduct({{48000, 96000, 192000}, {1660}, {880}})        \
        ->Unit(benchmark::kMillisecond)
SIZES(DrawOneSecond);
SIZES(DrawOneSecondZoomedWithPeaks);
SIZES(DrawOneSecondTunedEachFrame);
SIZES(HiddenOneSecond);

}  // namespace
