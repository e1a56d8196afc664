// Listening for a long time from one sound server's clock: a PulseAudio server of the
// program's own (as in the sound tests) plays an AM station into one null sink at 192 kHz;
// the listening engine captures that sink's monitor and plays into the other null sink.
// Both sinks run from the server's one clock, so every dropped or underrun frame is the
// program's own doing. With --ppm, the I/Q comes instead from a stand-in capture card
// paced that many ppm fast (or slow, below 0) against the server's clock, as two sound
// cards' crystals differ: the output's clock matching has to make up the difference.
// Prints the counts and the output's correction once a minute, whenever a count changes,
// and at the end.
//
//   varnox_listen_long_run [--minutes N (30)] [--rate 48000|96000|192000 (192000)] [--ppm P]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sound/ListenEngine.h"
#include "tests/dsp/Synth.h"
#include "tests/sound/IqPlayer.h"
#include "tests/sound/PacedTone.h"
#include "tests/sound/PulseServer.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* StateName(varnox::ListenState s)
{
    switch (s) {
    case varnox::ListenState::Stopped: return "stopped";
    case varnox::ListenState::Starting: return "starting";
    case varnox::ListenState::Running: return "running";
    case varnox::ListenState::Waiting: return "waiting";
    case varnox::ListenState::Failed: return "failed";
    }
    return "?";
}

void Print(double minutes, const varnox::ListenStatus& s)
{
    std::printf("%7.2f min  %-8s  lost I/Q %llu  dropped audio %llu  underrun %llu  output %+.1f ppm%s%s\n", minutes,
                StateName(s.state), static_cast<unsigned long long>(s.lostInputFrames),
                static_cast<unsigned long long>(s.droppedAudioFrames),
                static_cast<unsigned long long>(s.underrunFrames), s.outputClockPpm, s.message.empty() ? "" : "  ",
                s.message.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    double minutes = 30;
    int rate = 192000;
    double ppm = 0;
    bool paced = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--minutes") minutes = std::atof(argv[i + 1]);
        else if (a == "--rate") rate = std::atoi(argv[i + 1]);
        else if (a == "--ppm") paced = true, ppm = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: %s [--minutes N] [--rate 48000|96000|192000] [--ppm P]\n", argv[0]);
            return 2;
        }
    }
    varnox::test::PulseServer server;
    if (!server.Up()) {
        std::fprintf(stderr, "the private PulseAudio server did not start:\n%s", server.Log().c_str());
        return 1;
    }
    // One second of an AM station 15 kHz above the centre, looped by the player.
    const int playRate = 192000;
    varnox::test::IqBuffer iq(playRate);
    varnox::test::AddAm(iq, playRate, 15000, 0.2, 1000, 0.6);
    varnox::test::IqPlayer player("iq", playRate, iq);
    if (!player.Playing()) {
        std::fprintf(stderr, "cannot play into the I/Q sink\n");
        return 1;
    }

    // The output's null sink sleeps up to two seconds before it first plays; a program
    // reading its monitor, as a loudspeaker's card would, has it running from the start.
    auto ear = varnox::OpenPulseIqSource("audio.monitor", 48000, false, "varnox-long-run-ear");
    std::string error;
    if (paced && ear->Start(&error)) std::this_thread::sleep_for(std::chrono::seconds(3));

    varnox::ListenEngine engine;
    engine.ApplySettings(varnox::SettingsFor(varnox::Mode::Am));
    engine.SetDialFromLocalOscillatorHz(15000);
    const auto start = Clock::now();
    if (paced)
        engine.Start(std::make_unique<varnox::test::PacedTone>(rate, ppm),
                     varnox::OpenPulseAudioSink("audio", "varnox-long-run"));
    else
        engine.Start(varnox::OpenPulseIqSource("iq.monitor", rate, false, "varnox-long-run"),
                     varnox::OpenPulseAudioSink("audio", "varnox-long-run"));
    if (paced)
        std::printf("listening from a capture paced %+.1f ppm at %d samples a second into \"audio\" for %.1f minutes\n",
                    ppm, rate, minutes);
    else
        std::printf("listening from iq.monitor at %d samples a second into \"audio\" for %.1f minutes\n", rate,
                    minutes);
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::ratio<60>>(minutes));
    // The start on its own after five seconds, then once a minute.
    Clock::time_point next = start + std::chrono::seconds(5);
    const auto minutesSinceStart = [&] { return std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count(); };
    varnox::ListenStatus status;
    varnox::ListenStatus was;
    was.state = varnox::ListenState::Starting;
    while (Clock::now() < end) {
        std::this_thread::sleep_until(std::min({next, end, Clock::now() + std::chrono::milliseconds(100)}));
        status = engine.Status();
        if (status.state == varnox::ListenState::Failed) break;
        // Every change of state or count at once (a server that went away, and when it is back).
        const bool changed = status.state != was.state || status.lostInputFrames != was.lostInputFrames ||
                             status.droppedAudioFrames != was.droppedAudioFrames ||
                             status.underrunFrames != was.underrunFrames;
        if (changed || Clock::now() >= next) Print(minutesSinceStart(), status);
        was = status;
        if (Clock::now() >= next) {
            const auto minutesIn = std::chrono::duration_cast<std::chrono::minutes>(next - start) + std::chrono::minutes(1);
            next = start + minutesIn;
        }
    }
    status = engine.Status();
    engine.Stop();
    std::printf("end:\n");
    Print(minutesSinceStart(), status);
    return status.state == varnox::ListenState::Running ? 0 : 1;
}
