// Delay from I/Q in to audio out through a real sound server: a PulseAudio server of the
// benchmark's own (as in the sound tests) gets a burst of I/Q once a second in one null
// sink; the listening engine captures that sink's monitor and plays into another; the
// bench watches both monitors and times each burst from the one to the other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sound/ListenEngine.h"
#include "tests/sound/IqPlayer.h"
#include "tests/sound/PulseServer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The times at which the signal in a capture rose above `threshold`, each burst once,
// taken from the arrival of each block less what came after the onset in it. Both
// monitors are captured with the same fragment size, so their own capture delays cancel.
void WatchOnsets(varnox::IqSource& source, float threshold, std::atomic<bool>& stop, std::vector<double>& onsets)
{
    std::vector<std::complex<float>> block(1024);
    bool on = false;
    long quiet = 0;
    const int rate = source.SampleRate();
    while (!stop) {
        const long n = source.Read(block.data(), block.size(), 100ms);
        if (n < 0) return;
        const double arrived = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        for (long i = 0; i < n; ++i) {
            const float level = std::max(std::abs(block[i].real()), std::abs(block[i].imag()));
            if (!on && level > threshold) {
                onsets.push_back(arrived - static_cast<double>(n - i) / rate);
                on = true;
                quiet = 0;
            } else if (on && level < threshold / 4 && ++quiet > rate / 10) {
                on = false;
            } else if (level >= threshold / 4) {
                quiet = 0;
            }
        }
    }
}

void IqToAudioDelay(benchmark::State& state)
{
    const int iqRate = static_cast<int>(state.range(0));
    varnox::test::PulseServer server;
    if (!server.Up()) {
        state.SkipWithError("the private PulseAudio server did not start");
        return;
    }
    // Once a second, 50 ms of a tone 1 kHz above the dial: USB gives a 1 kHz burst.
    const int playRate = 192000;
    std::vector<std::complex<float>> iq(playRate);
    for (int n = playRate / 2; n < playRate / 2 + playRate / 20; ++n)
        iq[n] = std::polar(0.3f, static_cast<float>(std::fmod(2 * M_PI * 16000.0 * n / playRate, 2 * M_PI)));
    varnox::test::IqPlayer player("iq", playRate, iq);

    varnox::ListenEngine engine;
    varnox::ListenSettings settings = varnox::SettingsFor(varnox::Mode::Usb);
    settings.agc = false;
    settings.manualGainDb = 20;
    settings.volume = 1;
    engine.ApplySettings(settings);
    engine.SetDialFromLocalOscillatorHz(15000);
    engine.Start(varnox::OpenPulseIqSource("iq.monitor", iqRate, false, "varnox-bench"),
                 varnox::OpenPulseAudioSink("audio", "varnox-bench"));

    auto in = varnox::OpenPulseIqSource("iq.monitor", 48000, false, "varnox-bench-in");
    auto out = varnox::OpenPulseIqSource("audio.monitor", 48000, false, "varnox-bench-out");
    std::string error;
    if (!in->Start(&error) || !out->Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<double> delays;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<double> inOnsets, outOnsets;
        std::thread watchIn([&] { WatchOnsets(*in, 0.1f, stop, inOnsets); });
        std::thread watchOut([&] { WatchOnsets(*out, 0.05f, stop, outOnsets); });
        std::this_thread::sleep_for(12s);
        stop = true;
        watchIn.join();
        watchOut.join();
        // Each burst in, to the first burst out after it (within half a second).
        for (double t : inOnsets) {
            const auto next = std::lower_bound(outOnsets.begin(), outOnsets.end(), t - 0.05);
            if (next != outOnsets.end() && *next - t < 0.5) delays.push_back(1000 * (*next - t));
        }
    }
    const auto status = engine.Status();
    engine.Stop();
    if (delays.size() < 5) {
        state.SkipWithError(("too few bursts came through: " + status.message).c_str());
        return;
    }
    std::sort(delays.begin(), delays.end());
    state.counters["bursts"] = static_cast<double>(delays.size());
    state.counters["delay_median_ms"] = delays[delays.size() / 2];
    state.counters["delay_max_ms"] = delays.back();
    state.counters["underrun_frames"] = static_cast<double>(status.underrunFrames);
    state.counters["dropped_frames"] = static_cast<double>(status.droppedAudioFrames);
    state.counters["lost_input_frames"] = static_cast<double>(status.lostInputFrames);
}
BENCHMARK(IqToAudioDelay)->Arg(48000)->Arg(192000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
