/*
 * Translates a remote client's reads and sets into receiver calls, and their outcomes back into
 * rig results; it keeps nothing but a reference, so the receiver must outlive it.
 */
#include "remote/ReceiverRigTarget.h"

#include "receiver/Receiver.h"
#include "remote/RigModes.h"

namespace varnox {

double ReceiverRigTarget::FrequencyHz() { return receiver_.DialHz(); }

RigTarget::SetResult ReceiverRigTarget::SetFrequencyHz(double hz)
{
    // An empty result becomes NoBand; a set that sent nothing and left reachedAdapter at its
    // initial true counts as done.
    const std::optional<Sent> sent = receiver_.SetDialHz(hz);
    if (!sent)
        return SetResult::NoBand;
    return sent->reachedAdapter ? SetResult::Done : SetResult::Failed;
}

RigTarget::ModeSetting ReceiverRigTarget::Mode()
{
    return {std::string(ModeName(receiver_.Mode())), receiver_.PassbandHz()};
}

bool ReceiverRigTarget::SetMode(std::string_view mode, int passbandHz)
{
    // Qualified because the member function Mode hides the type's name here.
    const std::optional<varnox::Mode> taken = ModeFromRigName(mode);
    if (!taken)
        return false;
    receiver_.SetDemodulator(*taken, passbandHz);
    return true;
}

std::vector<ModeFilter> ReceiverRigTarget::Modes()
{
    return {{ModeBitUsb | ModeBitLsb | ModeBitPktUsb | ModeBitPktLsb, DefaultPassbandHz(Mode::Usb)},
            {ModeBitCw | ModeBitCwr, DefaultPassbandHz(Mode::Cw)},
            {ModeBitAm, DefaultPassbandHz(Mode::Am)}};
}

}  // namespace varnox
