#include "scan/Scanner.h"

#include <algorithm>

namespace varnox {

Scanner::Scanner(Session& session, Clock clock, Sense sense, ScanEvents& events)
    : session_(session), clock_(std::move(clock)), sense_(std::move(sense)), events_(events)
{
    session_.AddListener(*this);
}

Scanner::~Scanner()
{
    *self_ = nullptr;
    session_.RemoveListener(*this);
}

std::optional<ScanSense> Scanner::Read() { return session_.Listening() ? sense_() : std::nullopt; }

bool Scanner::Start(ScanList stops, const ScanTiming& timing)
{
    state_ = State::Idle;
    const std::optional<ScanSense> now = Read();
    if (!now) {
        End(ScanEnd::NotListening);
        return false;
    }
    if (session_.Settings().squelch.level <= 0) {
        End(ScanEnd::NoSquelch);
        return false;
    }
    if (stops.Empty()) {
        End(ScanEnd::NothingToScan);
        return false;
    }
    stops_ = std::move(stops);
    timing_ = timing;
    // Listening to a station when the scan starts: its squelch is still open on the first stop.
    leftOpen_ = now->squelchOpen;
    Step(0);
    return true;
}

void Scanner::Skip()
{
    if (!Scanning() || state_ == State::Tuning)
        return;
    const std::optional<ScanSense> now = Read();
    leftOpen_ = now && now->squelchOpen;
    Step(index_ + 1);
}

void Scanner::Stop()
{
    if (Scanning())
        End(ScanEnd::ByUser);
}

std::optional<ScanStop> Scanner::Current() const
{
    if (!Scanning())
        return std::nullopt;
    return stops_.At(index_);
}

void Scanner::Step(std::size_t index)
{
    index_ = index % stops_.Size();
    state_ = State::Tuning;
    // As every other front end tunes: an action of the gate, which waits behind a box.
    session_.Gate().Run([self = self_] {
        if (*self != nullptr)
            (*self)->Tune();
    });
}

void Scanner::Tune()
{
    if (state_ != State::Tuning)
        return;  // ended while the step waited
    const ScanStop stop = stops_.At(index_);
    stepping_ = true;
    const std::optional<Sent> sent = session_.TuneToHz(stop.kHz * 1000);
    stepping_ = false;
    if (state_ != State::Tuning)
        return;  // the step's own stream failed
    // Not tuned at all: what the squelch hears is another frequency's.
    if (sent && sent->held)
        return End(ScanEnd::OutsidePassband);
    tunedAt_ = clock_();
    nextRead_ = tunedAt_ + timing_.dwell;
    state_ = leftOpen_ ? State::Clearing : State::Dwelling;
    events_.ScanTuned(stop);
}

void Scanner::StopHere(float dbm)
{
    state_ = State::Holding;
    stoppedAt_ = clock_();
    nextRead_ = timing_.hold == ScanHold::ForTime ? stoppedAt_ + timing_.stayFor : stoppedAt_ + timing_.dwell;
    events_.ScanStoppedOn(stops_.At(index_), dbm);
}

void Scanner::Advance()
{
    if (state_ == State::Idle || state_ == State::Tuning)
        return;
    const ScanTime now = clock_();
    if (now < nextRead_)
        return;
    const std::optional<ScanSense> sense = Read();
    if (!sense) {
        End(ScanEnd::NotListening);
        return;
    }
    const bool open = sense->squelchOpen;
    switch (state_) {
    case State::Dwelling:
        if (open) {
            StopHere(sense->dbm);
        } else {
            leftOpen_ = false;
            Step(index_ + 1);
        }
        break;
    case State::Clearing:
        if (!open) {
            // It closed: the last station's hold has run out, and nothing is here.
            leftOpen_ = false;
            Step(index_ + 1);
        } else if (now >= tunedAt_ + timing_.clearing) {
            StopHere(sense->dbm);
        } else {
            nextRead_ = std::min(now + timing_.dwell, tunedAt_ + timing_.clearing);
        }
        break;
    case State::Holding:
        if (timing_.hold == ScanHold::ForTime) {
            leftOpen_ = open;
            Step(index_ + 1);
        } else if (open) {
            nextRead_ = now + timing_.dwell;
        } else {
            state_ = State::Resuming;
            goneAt_ = now;
            nextRead_ = std::min(now + timing_.dwell, goneAt_ + timing_.resumeAfter);
        }
        break;
    case State::Resuming:
        if (open) {
            // Back before the delay ran out: the same stop, not a new one.
            state_ = State::Holding;
            nextRead_ = now + timing_.dwell;
        } else if (now >= goneAt_ + timing_.resumeAfter) {
            leftOpen_ = false;
            Step(index_ + 1);
        } else {
            nextRead_ = std::min(now + timing_.dwell, goneAt_ + timing_.resumeAfter);
        }
        break;
    case State::Idle:
    case State::Tuning:
        break;
    }
}

std::optional<ScanTime> Scanner::Due() const
{
    if (state_ == State::Idle || state_ == State::Tuning)
        return std::nullopt;
    return nextRead_;
}

void Scanner::End(ScanEnd why)
{
    state_ = State::Idle;
    events_.ScanEnded(why);
}

void Scanner::RemoteSet()
{
    if (Scanning())
        End(ScanEnd::RemoteSet);
}

void Scanner::DialChanged()
{
    if (!Scanning() || stepping_)
        return;
    End(session_.Listening() ? ScanEnd::TunedElsewhere : ScanEnd::NotListening);
}

void Scanner::ListeningChanged()
{
    if (Scanning() && !session_.Listening())
        End(ScanEnd::NotListening);
}

void Scanner::ListenSettingsChanged()
{
    if (Scanning() && session_.Settings().squelch.level <= 0)
        End(ScanEnd::NoSquelch);
}

void Scanner::AdapterFailed(const std::string& /*text*/)
{
    if (Scanning())
        End(ScanEnd::AdapterFailed);
}

}  // namespace varnox
