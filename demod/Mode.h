// The demodulator's modes: their names, their default passbands, the rule for a width asked
// for, and where each passband lies around the dial.
#pragma once

#include <optional>
#include <string_view>

namespace varnox {

// CWR listens with the tone below the carrier: the same signal, the other side of the
// beat, for getting away from a neighbour. SAM is AM detected against the carrier itself
// (locked onto it) rather than by the envelope, so that a fading carrier does not distort;
// SAL and SAH do the same with one sideband only, the lower or the upper, to get away
// from a neighbour on the other side.
enum class Mode { Am, Usb, Lsb, Cw, Cwr, Sam, Sal, Sah };

// In the order a listener is offered them.
inline constexpr Mode AllModes[] = {Mode::Am,  Mode::Usb, Mode::Lsb, Mode::Cw,
                                    Mode::Cwr, Mode::Sam, Mode::Sal, Mode::Sah};

// How far the carrier of a SAL or SAH station may sit on the far side of the dial and
// still be inside the channel: the synchronous detector finds a carrier up to 250 Hz off
// the dial, and the filter is flat 50 Hz beyond that.
inline constexpr int CarrierGuardHz = 300;

// The audio tone a CW carrier on the dial gives.
inline constexpr int CwToneHz = 700;

// The narrowest and widest passband taken, so a filter stays a filter and stays inside the
// 48 kHz channel; anything else is brought inside.
inline constexpr int MinPassbandHz = 100;
inline constexpr int MaxPassbandHz = 20000;

// AM and SAM 6 kHz, SSB 2.4 kHz, CW 500 Hz, SAL and SAH 4 kHz of one sideband: short-wave
// broadcasters send audio up to 4.5 kHz, and 4 kHz keeps the filter 70 dB down at a
// neighbour's carrier 5 kHz away on the side listened to.
int DefaultPassbandHz(Mode mode);

// The width a request puts in force, as hamlib's clients mean it: 0 (or any negative but
// -1) the mode's default, -1 the width kept (`keptHz`: the mode's last width), others
// brought inside Min..Max.
inline constexpr int KeepPassband = -1;
int ResolvePassbandHz(Mode mode, int requestedHz, int keptHz);

// The passband's edges relative to the dial, for the filter and for drawing it. AM, SAM
// and CW sit centred on the dial (the carrier); SSB starts 300 Hz from the suppressed
// carrier, where speech starts, and goes up (USB) or down (LSB) from there. SAL and SAH
// take their width below (SAL) or above (SAH) the dial and reach CarrierGuardHz across
// it, so that the carrier they lock onto stays in the channel.
struct Passband {
    int lowHz;
    int highHz;
};
Passband PassbandEdges(Mode mode, int passbandHz);

// The modes a carrier-locked detector hears: SAM, SAL, SAH.
constexpr bool IsSynchronous(Mode mode) { return mode == Mode::Sam || mode == Mode::Sal || mode == Mode::Sah; }

// "AM", "USB", "LSB", "CW", "CWR", "SAM", "SAL", "SAH" (hamlib's names), and back;
// nothing for a name that is none of them.
std::string_view ModeName(Mode mode);
std::optional<Mode> ModeFromName(std::string_view name);

}  // namespace varnox
