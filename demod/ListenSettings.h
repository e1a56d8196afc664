// What a listener sets for the demodulation of the receiver's I/Q, held once by the session
// and handed whole to whoever demodulates.
#pragma once

#include "demod/Mode.h"

namespace varnox {

// How fast the AGC follows the signal. Off holds the manual gain, as `agc` off does.
enum class AgcSpeed { Off, Fast, Medium, Slow };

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

    // The listening tools. Each is off until the listener turns it on, and off it leaves
    // the samples exactly as they were.

    // Impulse noise (ignition, switching supplies, lightning) blanked in the I/Q, where an
    // impulse is still a few samples long.
    struct Blanker {
        bool on = false;
        // A sample whose power stands this far above the band's running mean power is an
        // impulse. Lower blanks weaker impulses but may catch the peaks of a strong
        // station; 12 dB leaves a fully modulated AM station (peaks 6 dB up) alone.
        float thresholdDb = 12;
        bool operator==(const Blanker&) const = default;
    };
    Blanker blanker{};

    // Hiss taken down between and under the words, on the audio.
    struct NoiseReduction {
        bool on = false;
        float strength = 0.5f;  // 0 .. 1: how far the noise may be taken down, 0 to 30 dB
        bool operator==(const NoiseReduction&) const = default;
    };
    NoiseReduction noiseReduction{};

    // Steady whistles (heterodynes) taken out of the audio.
    struct Notch {
        bool automatic = false;  // finds whistles by themselves and follows them
        float manualHz = 0;      // one notch where the listener put it, in audio Hz; 0: none
        bool operator==(const Notch&) const = default;
    };
    Notch notch{};

    // The audio muted while the channel is quieter than a level.
    struct Squelch {
        // 0: off, always open. Above 0, up to 1: the channel's power at which it opens,
        // from -130 dBFS to -20 dBFS, linear in dB (dsp::SquelchThresholdDbfs). The same
        // 0 .. 1 that hamlib's clients send with "L SQL".
        float level = 0;
        bool operator==(const Squelch&) const = default;
    };
    Squelch squelch{};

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
    Mirror mirror{};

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
