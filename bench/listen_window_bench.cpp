// What the whole Listen window costs its thread while listening: the poll 25 times a
// second (status, losses, meter, the strongest signals once a second) and every picture
// it asks for, on Qt's offscreen platform, listening to a WAV file of a busy band with the
// audio going to a PulseAudio server the benchmark starts (as the sound tests do).
// "core_%" is the window thread's CPU time per second of listening, its share of one
// core; the listening itself runs on the engine's thread and is not in it
// (varnox_listen_bench measures that).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <time.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sound/WavFile.h"
#include "tests/sound/PulseServer.h"
#include "tests/window/WindowRig.h"
#include "listen/ListenWindow.h"

namespace {

using namespace varnox;

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Two seconds of a dozen AM stations in noise, as a float WAV file at that rate.
std::string BandFile(const test::ScratchDir& dir, int rate)
{
    std::vector<std::complex<float>> iq(static_cast<std::size_t>(2 * rate));
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0, 0.002f);
    for (auto& s : iq) s = {noise(random), noise(random)};
    for (int station = 0; station < 12; ++station) {
        const double hz = std::round((station - 6) * rate / 13.0);
        for (std::size_t n = 0; n < iq.size(); ++n) {
            const double t = static_cast<double>(n) / rate;
            const double envelope = 0.02 * (1 + 0.5 * std::sin(2 * M_PI * (300 + 100 * station) * t));
            iq[n] += std::polar<float>(static_cast<float>(envelope), static_cast<float>(std::fmod(2 * M_PI * hz * t, 2 * M_PI)));
        }
    }
    const std::string path = (dir.Path() / ("band-" + std::to_string(rate) + ".wav")).string();
    WavWriter writer;
    std::string error;
    if (!writer.Open(path, rate, WavSampleFormat::Float32, &error) || !writer.Write(iq.data(), iq.size(), &error) ||
        !writer.Close(&error))
        throw std::runtime_error(error);
    return path;
}

// Runs the window's event loop for that long.
void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each iteration: one second of listening, the window at the size it first opens with.
void ListenWindowOneSecond(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0));
    test::PulseServer server;
    if (!server.Up()) {
        state.SkipWithError("no PulseAudio server (package pulseaudio)");
        return;
    }
    const test::ScratchDir dir("varnox_listen_window_bench");
    const std::string wav = BandFile(dir, rate);
    auto rig = test::WindowRig::Started();
    ListenWindow window(rig->session, {QString::fromStdString((dir.Path() / "VarnoxSDR.conf").string()),
                                    QString::fromStdString(wav), QString::fromStdString(dir.Path().string())});
    window.OpenOrRaise();
    RunFor(1000);  // started, and the waterfall filled a little
    if (!window.StatusLabel->text().startsWith(QStringLiteral("Listening at"))) {
        const std::string status = window.StatusLabel->text().toStdString();
        state.SkipWithError(status.c_str());
        return;
    }
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        RunFor(1000);
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.counters["core_%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
    window.StopListening();
}
BENCHMARK(ListenWindowOneSecond)->Arg(48000)->Arg(96000)->Arg(192000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
