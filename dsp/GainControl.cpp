#include "dsp/GainControl.h"

namespace varnox::dsp {

void GainControl::Configure(const ListenSettings& settings)
{
    agc_.SetEnabled(settings.agc);
    // The gain's power of ten only when it moves.
    if (settings.manualGainDb != manualGainDb_) {
        agc_.SetManualGainDb(settings.manualGainDb);
        manualGainDb_ = settings.manualGainDb;
    }
}

}  // namespace varnox::dsp
