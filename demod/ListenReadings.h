// What the listening measures as it goes, for the window and for a rig client to read.
#pragma once

#include <optional>

namespace varnox {

struct ListenReadings {
    float signalDbfs = -150;              // in the passband, averaged over a tenth of a second
    float signalDbm = -170;               // the same, with the meter's calibration
    bool squelchOpen = true;              // open also while the squelch is off
    bool carrierLocked = false;           // the synchronous detector holds a carrier (SAM, SAL, SAH)
    std::optional<float> mirrorRejectionDb;  // what the mirror correction reaches; none while off or not yet known
};

}  // namespace varnox
