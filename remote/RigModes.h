// The demodulator's modes in the names a rig-control client sends.
#pragma once

#include <optional>
#include <string_view>

#include "demod/Mode.h"

namespace varnox {

// The demodulator's own names (SAM, SAL and SAH as hamlib names synchronous AM), and the
// packet modes of the digital-mode programs, which are sideband reception (PKTUSB as USB,
// PKTLSB as LSB). Nothing for a mode the demodulator lacks (FM, RTTY, ...).
inline std::optional<Mode> ModeFromRigName(std::string_view name)
{
    if (name == "PKTUSB")
        return Mode::Usb;
    if (name == "PKTLSB")
        return Mode::Lsb;
    return ModeFromName(name);
}

}  // namespace varnox
