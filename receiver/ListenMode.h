// The demodulator's modes as the receiver keeps them, with their default passbands and hamlib's names.
#pragma once

#include <optional>
#include <string_view>

namespace varnox {

// CWR: the same carrier heard with the tone on the other side of the beat.
enum class ListenMode { Am, Usb, Lsb, Cw, Cwr };

// AM 6 kHz, SSB 2.4 kHz, CW 500 Hz.
int DefaultPassbandHz(ListenMode mode);
// The narrowest and widest passband taken; anything else is brought inside.
inline constexpr int MinPassbandHz = 100;
inline constexpr int MaxPassbandHz = 20000;

// "AM", "USB", "LSB", "CW", "CWR".
std::string_view ListenModeName(ListenMode mode);
// The names a rig-control client sends: the five above, and the packet modes of the
// digital-mode programs, which are sideband reception (PKTUSB as USB, PKTLSB as LSB).
// Nothing for a mode the demodulator lacks (FM, RTTY, ...).
std::optional<ListenMode> ListenModeFromName(std::string_view name);

}  // namespace varnox
