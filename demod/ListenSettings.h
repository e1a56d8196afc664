// What a listener sets for the demodulation of the receiver's I/Q, held once by the session
// and handed whole to whoever demodulates.
#pragma once

#include "demod/Mode.h"

namespace varnox {

// How fast the AGC follows the signal. Off holds the manual gain, as `agc` off does.
enum class AgcSpeed { Off, Fast, Medium, Slow };

struct ListenSettings {
    Mode mode = Mode::Usb;
    int passbandHz = DefaultPassbandHz(Mode::Usb);  // always in force: MinPassbandHz .. MaxPassbandHz
    bool agc = true;
    float manualGainDb = 0;  // with the AGC off
    float volume = 0.5f;     // 0 .. 1, linear
    bool mute = false;
    bool swapIq = false;     // a front end or cable that brings Q on the left

    // With `agc` on: Medium holds the level the AGC has always held and recovers as fast.
    struct AgcTiming {
        AgcSpeed speed = AgcSpeed::Medium;
        bool operator==(const AgcTiming&) const = default;
    };
    AgcTiming agcTiming{};

    // The signal meter's calibration: the level in dBm at the antenna that reads 0 dBFS in
    // the channel. -20 dBm is a guess for a receiver of this kind (some 35 dB of gain before
    // a sound card whose full scale is about 1 V, 16 bits or more): S9 then reads -53 dBFS.
    // Set it against a known signal; until then the dBm and S-units are that guess.
    struct Meter {
        float calibrationDb = -20;
        bool operator==(const Meter&) const = default;
    };
    Meter meter{};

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
