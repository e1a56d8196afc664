// The demodulator's modes: their names, their default passbands, the rule for a width asked
// for, and where each passband lies around the dial.
#pragma once

#include <optional>
#include <string_view>

namespace varnox {

// CWR listens with the tone below the carrier: the same signal, the other side of the
// beat, for getting away from a neighbour.
enum class Mode { Am, Usb, Lsb, Cw, Cwr };

// In the order a listener is offered them.
inline constexpr Mode AllModes[] = {Mode::Am, Mode::Usb, Mode::Lsb, Mode::Cw, Mode::Cwr};

// The audio tone a CW carrier on the dial gives.
inline constexpr int CwToneHz = 700;

// The narrowest and widest passband taken, so a filter stays a filter and stays inside the
// 48 kHz channel; anything else is brought inside.
inline constexpr int MinPassbandHz = 100;
inline constexpr int MaxPassbandHz = 20000;

// AM 6 kHz, SSB 2.4 kHz, CW 500 Hz.
int DefaultPassbandHz(Mode mode);

// The width a request puts in force, as hamlib's clients mean it: 0 (or any negative but
// -1) the mode's default, -1 the width in force now, others brought inside Min..Max.
inline constexpr int KeepPassband = -1;
int ResolvePassbandHz(Mode mode, int requestedHz, int presentHz);

// The passband's edges relative to the dial, for the filter and for drawing it. AM and
// CW sit centred on the dial (the carrier); SSB starts 300 Hz from the suppressed
// carrier, where speech starts, and goes up (USB) or down (LSB) from there.
struct Passband {
    int lowHz;
    int highHz;
};
Passband PassbandEdges(Mode mode, int passbandHz);

// "AM", "USB", "LSB", "CW", "CWR", and back; nothing for a name that is none of them.
std::string_view ModeName(Mode mode);
std::optional<Mode> ModeFromName(std::string_view name);

}  // namespace varnox
