// How long a scan must dwell on a step: the simulated band heard in real time by the
// listening engine, the session tuning it (the 10 ms PLL settle a real pause, the adapter
// a recording stand-in), and the time from a tuning's return until the squelch reads as
// the new frequency has it: open on a station, closed on an empty frequency. Prints each
// step and, for each kind of step, the longest of `--rounds` runs; also the meter at
// 50, 100, 150, 200, 300 and 500 ms after each tuning.
//
//   varnox_scan_dwell [--rounds N (10)] [--squelch LEVEL (0.6)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/Pause.h"
#include "session/Session.h"
#include "simulate/Band.h"
#include "simulate/SimulatedBand.h"
#include "sound/ListenEngine.h"
#include "tests/support/SessionRig.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Audio goes nowhere: only the squelch and the meter are looked at.
class NoOutput final : public varnox::AudioSink {
public:
    bool Start(std::string*) override { return true; }
    void Stop() override {}
    std::size_t Write(const float*, std::size_t n) override { return n; }
    std::uint64_t UnderrunFrames() const override { return 0; }
    bool Failed() const override { return false; }
    std::string LastError() const override { return {}; }
};

// What the Listen window does on every move of the dial: the simulated band follows the
// local oscillator.
class FollowTheOscillator final : public varnox::SessionListener {
public:
    FollowTheOscillator(varnox::Session& session, varnox::LocalOscillatorFeed& lo) : session_(session), lo_(lo) {}
    void DialChanged() override
    {
        lo_.Set(session_.Rx().LocalOscillatorHz());
        moved = Clock::now();
    }
    Clock::time_point moved;

private:
    varnox::Session& session_;
    varnox::LocalOscillatorFeed& lo_;
};

struct Step {
    double fromKhz;
    double toKhz;
    const char* what;
};

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 10;
    float level = 0.6f;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--squelch") == 0)
            level = static_cast<float>(std::atof(argv[i + 1]));
    }

    varnox::test::Timeline timeline;
    varnox::test::RecordingDriver driver{&timeline};
    varnox::test::RecordingReporter reporter{&timeline};
    varnox::ThreadPause pause;
    varnox::test::HandLoop loop;
    varnox::Session session{driver, reporter, pause, loop};
    session.Rx().Start();

    auto lo = std::make_shared<varnox::LocalOscillatorFeed>(session.Rx().LocalOscillatorHz());
    FollowTheOscillator follow(session, *lo);
    session.AddListener(follow);
    varnox::ListenEngine engine;
    session.Attach(engine);
    session.SetDemodulator(varnox::Mode::Am, 0);
    session.ChangeSettings([level](varnox::ListenSettings& s) { s.squelch.level = level; });
    session.SetListening(true);
    engine.Start(varnox::OpenSimulatedBand(varnox::BuiltInBand(), 48000, lo), std::make_unique<NoOutput>());
    while (!engine.Readings())
        std::this_thread::sleep_for(10ms);

    const auto tune = [&](double kHz) {
        session.Gate().Run([&] { session.TuneToHz(kHz * 1000); });
        loop.RunAll();
    };
    const auto open = [&] { return engine.Readings()->squelchOpen; };

    // Empty: 6065 kHz (between 6055 and 6075), 6500 kHz and 7000 kHz. The stations: 6075
    // (-30 dBFS), 6045 (-44), 6095 (-42), 7205 (-40). From the start (local oscillator
    // 6060 kHz) 6045 to 6075 kHz lie within the offset's reach: only the dial moves.
    const Step steps[] = {
        {6065, 6075, "empty to station, the dial alone"},
        {6065, 6045, "empty to a weaker station, the dial alone"},
        {6075, 6065, "station to empty, the dial alone"},
        {6500, 7205, "empty to station, the receiver tuned"},
        {7000, 6095, "empty to station, the receiver tuned"},
        {7205, 6500, "station to empty, the receiver tuned"},
    };
    std::printf("squelch level %.2f, AM %d Hz\n", level, session.Settings().passbandHz);
    for (const double kHz : {6065.0, 6500.0, 7000.0, 6075.0, 6045.0, 6095.0, 7205.0}) {
        tune(kHz);
        std::this_thread::sleep_for(1500ms);
        const auto r = engine.Readings();
        std::printf("  %7.0f kHz  meter %6.1f dBFS  squelch %s\n", kHz, r->signalDbfs, r->squelchOpen ? "open" : "closed");
    }
    const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    std::map<std::string, std::pair<long, long>> longest;  // after the return, after the dial moved
    for (int round = 0; round < rounds; ++round) {
        for (const Step& s : steps) {
            tune(s.fromKhz);
            std::this_thread::sleep_for(1500ms);  // past the squelch's hold and fall
            const bool before = open();
            const std::size_t sentBefore = driver.calls.size();
            const Clock::time_point asked = Clock::now();
            tune(s.toKhz);
            const Clock::time_point returned = Clock::now();
            long changed = -1;
            float meter[6] = {0, 0, 0, 0, 0, 0};
            const long meterAt[6] = {50, 100, 150, 200, 300, 500};
            while (Clock::now() - returned < 1500ms) {
                const auto r = engine.Readings();
                const long since = ms(Clock::now() - returned);
                if (changed < 0 && r->squelchOpen != before)
                    changed = ms(Clock::now() - follow.moved);
                for (int k = 0; k < 6; ++k)
                    if (meter[k] == 0 && since >= meterAt[k])
                        meter[k] = r->signalDbm;
                if (changed >= 0 && since >= 500)
                    break;
                std::this_thread::sleep_for(1ms);
            }
            const long tuning = ms(returned - asked);
            const long fromMove = changed;
            const long fromReturn = changed < 0 ? -1 : changed - ms(returned - follow.moved);
            std::printf("%5.0f -> %5.0f kHz  %-42s tuning %2ld ms  squelch %s %4ld ms after the dial moved, %4ld after "
                        "the return  meter %.0f / %.0f / %.0f / %.0f / %.0f / %.0f dBm\n",
                        s.fromKhz, s.toKhz, s.what, tuning, before ? "closed" : "opened", fromMove, fromReturn, meter[0],
                        meter[1], meter[2], meter[3], meter[4], meter[5]);
            if (driver.calls.size() == sentBefore && tuning > 5)
                std::printf("  (nothing sent, yet the tuning took %ld ms)\n", tuning);
            auto& worst = longest[s.what];
            worst.first = changed < 0 ? 99999 : std::max(worst.first, fromReturn);
            worst.second = changed < 0 ? 99999 : std::max(worst.second, fromMove);
        }
    }
    std::printf("longest of %d rounds (after the return / after the dial moved):\n", rounds);
    for (const auto& [what, worst] : longest)
        std::printf("  %-42s %5ld / %5ld ms\n", what.c_str(), worst.first, worst.second);
    engine.Stop();
    session.Detach(engine);
    session.RemoveListener(follow);
    return 0;
}
