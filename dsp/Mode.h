// The demodulator's modes and where each one's passband lies around the dial, in Hz.
#pragma once

#include <optional>
#include <string_view>

namespace varnox::dsp {

// CWR listens with the tone below the carrier: the same signal, the other side of the
// beat, for getting away from a neighbour.
enum class Mode { Am, Usb, Lsb, Cw, Cwr };

// The audio tone a CW carrier on the dial gives.
constexpr int kCwToneHz = 700;
// The narrowest and widest passband a mode takes, so a filter stays a filter and stays
// inside the 48 kHz channel.
constexpr int kMinPassbandHz = 100;
constexpr int kMaxPassbandHz = 20000;

// AM 6 kHz, SSB 2.4 kHz, CW 500 Hz.
int DefaultPassbandHz(Mode mode);

// The passband's edges relative to the dial, for the filter and for drawing it. AM and
// CW sit centred on the dial (the carrier); SSB starts 300 Hz from the suppressed
// carrier, where speech starts, and goes up (USB) or down (LSB) from there.
struct Passband {
    int lowHz;
    int highHz;
};
Passband PassbandEdges(Mode mode, int passbandHz);

// "AM", "USB", "LSB", "CW", "CWR", and back; nothing for a mode the demodulator lacks.
std::string_view ModeName(Mode mode);
std::optional<Mode> ModeFromName(std::string_view name);

}  // namespace varnox::dsp
