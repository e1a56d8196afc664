// Scanning: the stops of a list tuned in turn through the session's gate, stopping where the squelch opens on a signal.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "scan/ScanList.h"
#include "session/Session.h"

namespace varnox {

using ScanTime = std::chrono::steady_clock::time_point;
using ScanMs = std::chrono::milliseconds;

// What the listening measures, as the scan reads it: whether the squelch is open, and the
// meter for what is announced.
struct ScanSense {
    bool squelchOpen = false;
    float dbm = -170;
};

// Where a stop ends: while the signal is there, the scan goes on a while after it has gone;
// for a time, it goes on after that whatever is there.
enum class ScanHold { WhileThere, ForTime };

struct ScanTiming {
    // After a step's tuning, before the squelch is read. A new dial reaches the squelch in
    // the chain's next 10 ms block and through its filters; the squelch's 20 ms average then
    // opens on a signal over its level. Measured on the simulated band (bench/scan_dwell.cpp,
    // docs/performance.md): open 5 to 10 ms after the dial moved on a station 20 to 40 dB
    // over the level, 37 ms at most on one 6 dB over it. A real receiver adds the PLL's lock
    // after the stream and the sound card's capture (10 ms fragments and the card's own
    // buffer), some 20 to 30 ms. 100 ms covers a station down to a fraction of a dB over the
    // level, and the meter's 0.1 s average has then come within 2 dB of a station found
    // after noise.
    ScanMs dwell{100};
    // The squelch holds open 200 ms after a signal has gone, and its average falls 4.3 dB
    // each 20 ms (dsp/Squelch.h): after a stop left with the signal still there, the next
    // frequency's squelch is open with the last station's. Measured: closed 250 ms after a
    // station 13 dB over the closing level, 310 ms after one 23 dB over, as that rule says.
    // The scan waits for it to close, up to this long: the rule's worst, a full-scale signal
    // over the lowest level (133 dB, 810 ms), and the capture's delay. Still open then, the
    // signal is this frequency's own.
    ScanMs clearing{1000};
    ScanHold hold = ScanHold::WhileThere;
    ScanMs resumeAfter{2000};  // WhileThere: closed this long, the scan goes on
    ScanMs stayFor{5000};      // ForTime
};

// Why a scan ended.
enum class ScanEnd {
    ByUser,          // Stop: the receiver stays where the scan was
    NotListening,    // no listening, or listening ended
    NoSquelch,       // the squelch is off (level 0), or was turned off
    NothingToScan,   // the list is empty
    RemoteSet,       // a rig client's set: remote control has the receiver
    TunedElsewhere,  // a tuning by any other control
    AdapterFailed,   // a step's stream did not reach the adapter
    OutsidePassband, // a step the receivers beside the first kept from moving the local oscillator
};

// What the scan tells its front end, on the event thread.
class ScanEvents {
public:
    virtual ~ScanEvents() = default;
    // A step has tuned to this stop (its time runs from now: the due time has moved).
    virtual void ScanTuned(const ScanStop& /*stop*/) {}
    // Stopped on a signal; `dbm` is the meter then.
    virtual void ScanStoppedOn(const ScanStop& stop, float dbm) = 0;
    virtual void ScanEnded(ScanEnd why) = 0;
};

// A front end of the session, driven by a timer of its host: Advance() whenever Due() has
// come. The clock and the reading of the squelch are handed in (the engine's readings in
// the program, a fake in the tests). Every tuning is an action of the gate, so a step
// waits behind an open box or a held arrow as any click does, and the scan's time runs
// from when the step ran. Anything else that tunes, a rig client's set (Session's
// RemoteSet), an adapter call that fails, listening that ends or a squelch turned off
// ends the scan at once; the receiver stays where it is then.
class Scanner final : private SessionListener {
public:
    using Clock = std::function<ScanTime()>;
    // Nothing while there is no listening to read.
    using Sense = std::function<std::optional<ScanSense>()>;

    Scanner(Session& session, Clock clock, Sense sense, ScanEvents& events);
    ~Scanner() override;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Starts at the list's first stop (a scan under way ends first, unannounced). False,
    // with ScanEnded told, when the scan cannot run: not listening, the squelch off, or
    // nothing to scan.
    bool Start(ScanList stops, const ScanTiming& timing);
    // On to the next stop now, whether stopped on a signal or not.
    void Skip();
    // Ends the scan where it is (ScanEnded ByUser).
    void Stop();
    // Whatever the clock has made due: reads the squelch, stays or tunes on.
    void Advance();
    // When Advance has next to run; nothing while idle or while a step waits in the gate.
    std::optional<ScanTime> Due() const;

    bool Scanning() const { return state_ != State::Idle; }
    // Stopped on a signal (also while it waits to go on after the signal has gone).
    bool OnSignal() const { return state_ == State::Holding || state_ == State::Resuming; }
    const ScanList& Stops() const { return stops_; }
    std::optional<ScanStop> Current() const;

private:
    enum class State {
        Idle,
        Tuning,     // a step waits in the gate
        Dwelling,   // tuned; the squelch is read at tunedAt_ + dwell
        Clearing,   // tuned after a signal: the squelch open may still be the last one's
        Holding,    // stopped on a signal
        Resuming,   // the signal has gone; on after resumeAfter unless it comes back
    };

    void Step(std::size_t index);
    void Tune();
    void StopHere(float dbm);
    void End(ScanEnd why);
    std::optional<ScanSense> Read();

    void RemoteSet() override;
    void DialChanged() override;
    void ListeningChanged() override;
    void ListenSettingsChanged() override;
    void AdapterFailed(const std::string& text) override;

    Session& session_;
    Clock clock_;
    Sense sense_;
    ScanEvents& events_;
    ScanList stops_;
    ScanTiming timing_;
    State state_ = State::Idle;
    std::size_t index_ = 0;
    bool stepping_ = false;   // the scan's own tuning is under way: its dial changes are its own
    bool leftOpen_ = false;   // the squelch was open when the last step tuned away
    ScanTime tunedAt_{};
    ScanTime stoppedAt_{};
    ScanTime goneAt_{};
    ScanTime nextRead_{};
    // Shared with the steps waiting in the gate, which may outlive the scanner.
    std::shared_ptr<Scanner*> self_ = std::make_shared<Scanner*>(this);
};

}  // namespace varnox
