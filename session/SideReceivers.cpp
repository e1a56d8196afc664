/*
 * Keeps up to three more receivers, numbered 2 to 4, each with its own dial, settings and attached
 * targets, all measured from the session's one local oscillator. Calls look a receiver up by
 * number; an unknown number gets a neutral answer or does nothing. A change is stored first, then
 * handed to the attached targets, then told through the session, so whoever asks back finds the
 * new state. When the oscillator or the passband's reach changes, LocalOscillatorMoved has to be
 * called to hand out the new offsets.
 */
#include "session/SideReceivers.h"

#include <algorithm>
#include <cmath>

#include "session/Session.h"
#include "tuning/FrequencyPlan.h"

namespace varnox {

bool SideReceivers::Has(int number) const { return Find(number) != nullptr; }

SideReceivers::Receiver* SideReceivers::Find(int number)
{
    for (auto& receiver : receivers_)
        if (receiver->number == number)
            return receiver.get();
    return nullptr;
}

const SideReceivers::Receiver* SideReceivers::Find(int number) const
{
    return const_cast<SideReceivers*>(this)->Find(number);
}

// Sorted because receivers_ is in the order of adding: with 2 to 4 there, removing 2 and adding it
// again leaves 3, 4, 2.
std::vector<int> SideReceivers::Numbers() const
{
    std::vector<int> numbers;
    for (const auto& receiver : receivers_)
        numbers.push_back(receiver->number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Both edges count as inside: with a reach of 21600 Hz and the oscillator at 7000000 Hz, 7021600
// is reached and 7021601 is not.
bool SideReceivers::Reaches(double dialHz) const
{
    return std::fabs(dialHz - session_.Rx().LocalOscillatorHz()) <= session_.PassbandReachHz();
}

std::optional<int> SideReceivers::Add(double dialHz)
{
    // Just the lowest free number is tried: a refusal there comes from the dial, so a higher
    // number would be refused too.
    for (int number = FirstNumber; number <= LastNumber; ++number)
        if (!Has(number))
            return Add(number, dialHz) ? std::optional<int>(number) : std::nullopt;
    return std::nullopt;
}

bool SideReceivers::Add(int number, double dialHz)
{
    if (number < FirstNumber || number > LastNumber || Has(number) || !InAdvertisedRange(dialHz) || !Reaches(dialHz))
        return false;
    {
        auto receiver = std::make_unique<Receiver>();
        receiver->number = number;
        // Whole Hz here and in TuneToHz, so the comparison there with the dial in force is exact.
        receiver->dialHz = std::round(dialHz);
        // A new receiver listens as the first does, until told otherwise.
        receiver->settings = session_.Settings();
        for (Mode mode : AllModes)
            receiver->lastPassbandHz[static_cast<std::size_t>(mode)] = session_.LastPassbandHz(mode);
        receivers_.push_back(std::move(receiver));
    }
    session_.TellSideReceiverChanged(number);
    return true;
}

void SideReceivers::Remove(int number)
{
    const auto at = std::find_if(receivers_.begin(), receivers_.end(),
                                 [number](const auto& receiver) { return receiver->number == number; });
    if (at == receivers_.end())
        return;
    receivers_.erase(at);
    session_.TellSideReceiverChanged(number);
}

double SideReceivers::DialHz(int number) const
{
    const Receiver* receiver = Find(number);
    return receiver ? receiver->dialHz : 0;
}

// Negative below the oscillator: a dial of 7010000 Hz with the oscillator at 7012000 gives -2000.
// An unknown number gives 0 too, like a dial right on the oscillator; Has tells them apart.
int SideReceivers::DialFromLocalOscillatorHz(int number) const
{
    const Receiver* receiver = Find(number);
    return receiver ? static_cast<int>(std::lround(receiver->dialHz - session_.Rx().LocalOscillatorHz())) : 0;
}

bool SideReceivers::InsidePassband(int number) const
{
    const Receiver* receiver = Find(number);
    return receiver != nullptr && Reaches(receiver->dialHz);
}

SideReceivers::Tuned SideReceivers::TuneToHz(int number, double hz)
{
    Receiver* receiver = Find(number);
    if (receiver == nullptr || !InAdvertisedRange(hz))
        return Tuned::NoBand;
    if (!Reaches(hz))
        return Tuned::OutsidePassband;
    const double dial = std::round(hz);
    if (dial != receiver->dialHz) {
        receiver->dialHz = dial;
        TellDial(*receiver);
        session_.TellSideReceiverChanged(number);
    }
    return Tuned::Done;
}

// An unknown number gets shared default settings; otherwise the reference points into the receiver
// and ends with its removal.
const ListenSettings& SideReceivers::Settings(int number) const
{
    static const ListenSettings none;
    const Receiver* receiver = Find(number);
    return receiver ? receiver->settings : none;
}

void SideReceivers::SetDemodulator(int number, Mode mode, int passbandHz)
{
    Receiver* receiver = Find(number);
    if (receiver == nullptr)
        return;
    ListenSettings next = receiver->settings;
    next.passbandHz = ResolvePassbandHz(mode, passbandHz, receiver->lastPassbandHz[static_cast<std::size_t>(mode)]);
    next.mode = mode;
    Apply(*receiver, next);
}

void SideReceivers::ChangeSettings(int number, const std::function<void(ListenSettings&)>& change)
{
    Receiver* receiver = Find(number);
    if (receiver == nullptr)
        return;
    ListenSettings next = receiver->settings;
    change(next);
    // A mode changed alone still carries the old mode's width into the rule; a caller who wants
    // the width this mode last had sets -1 with it.
    if (next.mode != receiver->settings.mode || next.passbandHz != receiver->settings.passbandHz)
        next.passbandHz = ResolvePassbandHz(next.mode, next.passbandHz,
                                            receiver->lastPassbandHz[static_cast<std::size_t>(next.mode)]);
    Apply(*receiver, next);
}

void SideReceivers::Apply(Receiver& receiver, const ListenSettings& next)
{
    if (next == receiver.settings)
        return;
    receiver.settings = next;
    receiver.lastPassbandHz[static_cast<std::size_t>(next.mode)] = next.passbandHz;
    for (ListenTarget* target : receiver.targets)
        target->ApplySettings(receiver.settings);
    session_.TellSideReceiverChanged(receiver.number);
}

// The target is kept as a plain pointer, so it has to be detached before it is destroyed.
// Attaching it twice changes nothing; a new one gets settings and offset at once.
void SideReceivers::Attach(int number, ListenTarget& target)
{
    Receiver* receiver = Find(number);
    if (receiver == nullptr || std::find(receiver->targets.begin(), receiver->targets.end(), &target) !=
                                   receiver->targets.end())
        return;
    receiver->targets.push_back(&target);
    target.ApplySettings(receiver->settings);
    target.SetDialFromLocalOscillatorHz(DialFromLocalOscillatorHz(number));
}

void SideReceivers::Detach(int number, ListenTarget& target)
{
    if (Receiver* receiver = Find(number))
        std::erase(receiver->targets, &target);
}

std::optional<ListenReadings> SideReceivers::Readings(int number) const
{
    const Receiver* receiver = Find(number);
    if (receiver == nullptr || !session_.Listening())
        return std::nullopt;
    for (const ListenTarget* target : receiver->targets)
        if (std::optional<ListenReadings> readings = target->Readings())
            return readings;
    return std::nullopt;
}

void SideReceivers::TellDial(Receiver& receiver)
{
    const int fromLo = DialFromLocalOscillatorHz(receiver.number);
    for (ListenTarget* target : receiver.targets)
        target->SetDialFromLocalOscillatorHz(fromLo);
}

// The dials stay and their offsets change: a dial at 7030000 Hz goes from 10000 to 5000 when the
// oscillator moves from 7020000 to 7025000. The loop walks receivers_ itself, so a listener must
// not add or remove one while being told.
void SideReceivers::LocalOscillatorMoved()
{
    for (auto& receiver : receivers_) {
        TellDial(*receiver);
        session_.TellSideReceiverChanged(receiver->number);
    }
}

}  // namespace varnox
