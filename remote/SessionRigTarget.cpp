#include "remote/SessionRigTarget.h"

#include "remote/RigModes.h"
#include "session/Session.h"

namespace varnox {

double SessionRigTarget::FrequencyHz() { return session_.DialHz(); }

void SessionRigTarget::SetComing() { session_.RemoteSetComing(); }

RigTarget::SetResult SessionRigTarget::SetFrequencyHz(double hz)
{
    const std::optional<Sent> sent = session_.TuneToHz(hz);
    if (!sent)
        return SetResult::NoBand;
    return sent->reachedAdapter ? SetResult::Done : SetResult::Failed;
}

RigTarget::ModeSetting SessionRigTarget::Mode()
{
    return {std::string(ModeName(session_.Settings().mode)), session_.Settings().passbandHz};
}

bool SessionRigTarget::SetMode(std::string_view mode, int passbandHz)
{
    const std::optional<varnox::Mode> taken = ModeFromRigName(mode);
    if (!taken)
        return false;
    session_.SetDemodulator(*taken, passbandHz);
    return true;
}

std::vector<ModeFilter> SessionRigTarget::Modes()
{
    return {{ModeBitUsb | ModeBitLsb | ModeBitPktUsb | ModeBitPktLsb, DefaultPassbandHz(varnox::Mode::Usb)},
            {ModeBitCw | ModeBitCwr, DefaultPassbandHz(varnox::Mode::Cw)},
            {ModeBitAm | ModeBitSam, DefaultPassbandHz(varnox::Mode::Am)},
            {ModeBitSal | ModeBitSah, DefaultPassbandHz(varnox::Mode::Sal)}};
}

}  // namespace varnox
