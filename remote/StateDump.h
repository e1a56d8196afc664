// The answer to "\dump_state": the receiver as hamlib's network backend learns it.
#pragma once

#include <string>

namespace varnox {

// One receive-only VFO from 130 kHz to 30 MHz in one fixed mode, no transmitter, no
// functions, levels or parameters. `withSettings` adds the key=value lines that hamlib
// 4 clients read up to "done"; older clients stop before them, so they come only to a
// client that has asked "\chk_vfo" first, as hamlib 4 clients do.
std::string StateDump(bool withSettings);

// The one mode there is: the receiver has no demodulator of its own, so the sideband
// passband a program beside it listens through stands for it.
inline constexpr const char* FixedModeName = "USB";
inline constexpr int FixedPassbandHz = 2400;

}  // namespace varnox
