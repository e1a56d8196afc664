// The answer to "\dump_state": the receiver as hamlib's network backend learns it.
#pragma once

#include <string>
#include <vector>

#include "remote/RigControls.h"

namespace varnox {

// hamlib's mode bits (rig.h, rmode_t) for the modes a client may set here.
inline constexpr unsigned ModeBitAm = 0x1;
inline constexpr unsigned ModeBitCw = 0x2;
inline constexpr unsigned ModeBitUsb = 0x4;
inline constexpr unsigned ModeBitLsb = 0x8;
inline constexpr unsigned ModeBitCwr = 0x80;
inline constexpr unsigned ModeBitPktLsb = 0x400;
inline constexpr unsigned ModeBitPktUsb = 0x800;
inline constexpr unsigned ModeBitSam = 0x10000;
inline constexpr unsigned ModeBitSal = 0x20000;
inline constexpr unsigned ModeBitSah = 0x40000;

// Modes that share a passband, and that passband in Hz.
struct ModeFilter {
    unsigned modes;
    int passbandHz;
};

// A receive-only rig from 130 kHz to 30 MHz with VFO A and VFO B, in the given modes, with
// the functions and levels offered, no transmitter and no parameters. `withSettings` adds
// the key=value lines that hamlib 4 clients read up to "done"; older clients stop before
// them, so they come only to a client that has asked "\chk_vfo" first, as hamlib 4
// clients do.
std::string StateDump(bool withSettings, const std::vector<ModeFilter>& modes, const RigOffers& offers);

// The mode there is without a demodulator: the receiver alone has none, so the sideband
// passband a program beside it listens through stands for it.
inline constexpr const char* FixedModeName = "USB";
inline constexpr int FixedPassbandHz = 2400;

}  // namespace varnox
