// The listening engine's receivers beside the first: what the session hands each over,
// kept for the next chain and passed at once to the running one.
#include <stdexcept>

#include "sound/ListenEngine.h"

namespace varnox {

// Maps receiver numbers 2 to 4 onto indexes 0 to 2 of sides_, so 4 gives sides_[2]. The range
// check comes first because a number below 2 would wrap to a huge index in the cast. It takes no
// lock; callers lock control_ before touching the fields guarded by it.
ListenEngine::SideReceiver& ListenEngine::SideAt(int number) const
{
    if (number < kFirstSide || number > kLastSide)
        throw std::out_of_range("no side receiver numbered " + std::to_string(number));
    return *sides_[static_cast<std::size_t>(number - kFirstSide)];
}

ListenTarget& ListenEngine::SideTarget(int number) { return SideAt(number); }

// Readings() locks control_ itself and the mutex is not recursive, so this must not be called with
// control_ held.
std::optional<ListenReadings> ListenEngine::SideReadings(int number) const { return SideAt(number).Readings(); }

void ListenEngine::SetSideActive(int number, bool active)
{
    SideReceiver& side = SideAt(number);
    std::lock_guard lock(control_);
    side.active = active;
    // The chain counts these receivers from 0, so receiver 3 is its side 1. Storing and forwarding
    // under one lock keeps concurrent calls from leaving the stored value and the chain's at odds.
    if (chain_) chain_->SetSideActive(number - kFirstSide, active);
}

bool ListenEngine::SideActive(int number) const
{
    const SideReceiver& side = SideAt(number);
    std::lock_guard lock(control_);
    return side.active;
}

void ListenEngine::SetSideGain(int number, float gain)
{
    SideReceiver& side = SideAt(number);
    std::lock_guard lock(control_);
    side.gain = gain;
    if (chain_) chain_->Side(number - kFirstSide).SetAudioOutGain(gain);
}

void ListenEngine::SideReceiver::SetDialFromLocalOscillatorHz(int hz)
{
    std::lock_guard lock(engine_.control_);
    dialFromLoHz = hz;
    if (engine_.chain_) engine_.chain_->Side(index_).SetDialFromLocalOscillatorHz(hz);
}

void ListenEngine::SideReceiver::ApplySettings(const ListenSettings& next)
{
    std::lock_guard lock(engine_.control_);
    settings = next;
    if (engine_.chain_) engine_.chain_->Side(index_).ApplySettings(next);
}

std::optional<ListenReadings> ListenEngine::SideReceiver::Readings() const
{
    std::lock_guard lock(engine_.control_);
    const dsp::ListenChain* chain = engine_.chain_.get();
    // A chain alone is not enough: in any state but Running, or with this receiver off, the caller
    // gets no readings instead of stale ones.
    if (!chain || engine_.state_ != ListenState::Running || !active)
        return std::nullopt;
    const dsp::ReceiverChain& receiver = chain->Side(index_);
    ListenReadings readings;
    readings.signalDbfs = receiver.Meter().Dbfs();
    readings.signalDbm = receiver.Meter().Dbm();
    readings.squelchOpen = receiver.SquelchOpen();
    readings.carrierLocked = receiver.CarrierLocked();
    // The mirror correction is the whole band's, the first receiver's.
    readings.mirrorRejectionDb = chain->Mirror().RejectionDb();
    return readings;
}

}  // namespace varnox
