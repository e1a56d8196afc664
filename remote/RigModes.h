// The demodulator's modes in the names a rig-control client sends.
#pragma once

#include <optional>
#include <string_view>

#include "demod/Mode.h"

namespace varnox {

// The demodulator's own names, and the packet modes of the digital-mode programs, which
// are sideband reception (PKTUSB as USB, PKTLSB as LSB). Nothing for a mode the
// demodulator lacks (FM, RTTY, ...), nor yet for the synchronous ones (SAM, SAL, SAH):
// until their detector is in the listening chain a client would hear them as plain AM.
inline std::optional<Mode> ModeFromRigName(std::string_view name)
{
    if (name == "PKTUSB")
        return Mode::Usb;
    if (name == "PKTLSB")
        return Mode::Lsb;
    const std::optional<Mode> mode = ModeFromName(name);
    if (mode == Mode::Sam || mode == Mode::Sal || mode == Mode::Sah)
        return std::nullopt;
    return mode;
}

}  // namespace varnox
