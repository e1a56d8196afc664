// What a listener sets for the demodulation of the receiver's I/Q, held once by the session
// and handed whole to whoever demodulates.
#pragma once

#include "demod/Mode.h"

namespace varnox {

// How the I/Q's mirror images are cancelled: not at all, by a correction the program learns
// while listening, or by one the listener sets.
enum class MirrorMode { Off, Automatic, Manual };

struct ListenSettings {
    Mode mode = Mode::Usb;
    int passbandHz = DefaultPassbandHz(Mode::Usb);  // always in force: MinPassbandHz .. MaxPassbandHz
    bool agc = true;
    float manualGainDb = 0;  // with the AGC off
    float volume = 0.5f;     // 0 .. 1, linear
    bool mute = false;
    bool swapIq = false;     // a front end or cable that brings Q on the left

    // The receiver's I and Q come through two analogue paths whose gains and phases differ a
    // little, so every station shows a mirror image on the other side of the oscillator.
    // Manual undoes a flat error given as what the receiver does: Q arrives gainDb louder
    // than I and phaseDeg less than 90 degrees behind it.
    struct Mirror {
        MirrorMode mode = MirrorMode::Off;
        float gainDb = 0;
        float phaseDeg = 0;
        bool operator==(const Mirror&) const = default;
    };
    Mirror mirror;

    bool operator==(const ListenSettings&) const = default;
};

}  // namespace varnox
