// What a listener sets for the demodulation of the receiver's I/Q, held once by the session
// and handed whole to whoever demodulates.
#pragma once

#include "demod/Mode.h"

namespace varnox {

struct ListenSettings {
    Mode mode = Mode::Usb;
    int passbandHz = DefaultPassbandHz(Mode::Usb);  // always in force: MinPassbandHz .. MaxPassbandHz
    bool agc = true;
    float manualGainDb = 0;  // with the AGC off
    float volume = 0.5f;     // 0 .. 1, linear
    bool mute = false;
    bool swapIq = false;     // a front end or cable that brings Q on the left

    bool operator==(const ListenSettings&) const = default;
};

// The settings as they start, in a mode at its default passband.
inline ListenSettings SettingsFor(Mode mode)
{
    ListenSettings settings;
    settings.mode = mode;
    settings.passbandHz = DefaultPassbandHz(mode);
    return settings;
}

}  // namespace varnox
