/*
 * Maps each demodulator mode to its default passband and name, and names back to modes.
 */
#include "receiver/ListenMode.h"

namespace varnox {

int DefaultPassbandHz(ListenMode mode)
{
    switch (mode) {
    case ListenMode::Am: return 6000;
    case ListenMode::Usb:
    case ListenMode::Lsb: return 2400;
    case ListenMode::Cw:
    case ListenMode::Cwr: return 500;
    }
    // Reached only by a value outside the enum, which is treated as AM here and in ListenModeName.
    return 6000;
}

std::string_view ListenModeName(ListenMode mode)
{
    switch (mode) {
    case ListenMode::Am: return "AM";
    case ListenMode::Usb: return "USB";
    case ListenMode::Lsb: return "LSB";
    case ListenMode::Cw: return "CW";
    case ListenMode::Cwr: return "CWR";
    }
    return "AM";
}

// The match is exact, case included. Packet names do not survive a round trip: PKTUSB becomes Usb,
// which ListenModeName gives as USB.
std::optional<ListenMode> ListenModeFromName(std::string_view name)
{
    if (name == "AM")
        return ListenMode::Am;
    if (name == "USB" || name == "PKTUSB")
        return ListenMode::Usb;
    if (name == "LSB" || name == "PKTLSB")
        return ListenMode::Lsb;
    if (name == "CW")
        return ListenMode::Cw;
    if (name == "CWR")
        return ListenMode::Cwr;
    return std::nullopt;
}

}  // namespace varnox
