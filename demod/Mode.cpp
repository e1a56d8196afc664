/*
 * Turns a mode and a requested width into filter edges around the dial, and modes into names and
 * back. ResolvePassbandHz settles the width and PassbandEdges places it; each clamps for itself,
 * so the edges stay bounded even for a width that was never resolved. Nothing here keeps state.
 */
#include "demod/Mode.h"

#include <algorithm>

namespace varnox {

namespace {

// Speech on SSB starts about 300 Hz up: below it is hum and the rest of the carrier.
constexpr int SsbLowEdgeHz = 300;

}  // namespace

int DefaultPassbandHz(Mode mode)
{
    switch (mode) {
    case Mode::Am:
    case Mode::Sam: return 6000;
    case Mode::Sal:
    case Mode::Sah: return 4000;
    case Mode::Usb:
    case Mode::Lsb: return 2400;
    case Mode::Cw:
    case Mode::Cwr: return 500;
    }
    return 6000;
}

int ResolvePassbandHz(Mode mode, int requestedHz, int keptHz)
{
    // KeepPassband is -1, so it must be tested before the `<= 0` case, which would otherwise turn
    // it into the default.
    const int width = requestedHz == KeepPassband ? keptHz
                      : requestedHz <= 0           ? DefaultPassbandHz(mode)
                                                   : requestedHz;
    return std::clamp(width, MinPassbandHz, MaxPassbandHz);
}

Passband PassbandEdges(Mode mode, int passbandHz)
{
    const int width = std::clamp(passbandHz, MinPassbandHz, MaxPassbandHz);
    switch (mode) {
    case Mode::Usb: return {SsbLowEdgeHz, SsbLowEdgeHz + width};
    case Mode::Lsb: return {-SsbLowEdgeHz - width, -SsbLowEdgeHz};
    // The guard comes on top of the width: 4000 Hz spans -4000 to 300.
    case Mode::Sal: return {-width, CarrierGuardHz};
    case Mode::Sah: return {-CarrierGuardHz, width};
    case Mode::Am:
    case Mode::Sam:
    case Mode::Cw:
    case Mode::Cwr: break;
    }
    // The upper half takes an odd hertz: 501 gives -250 to 251.
    return {-width / 2, width - width / 2};
}

std::string_view ModeName(Mode mode)
{
    switch (mode) {
    case Mode::Am: return "AM";
    case Mode::Usb: return "USB";
    case Mode::Lsb: return "LSB";
    case Mode::Cw: return "CW";
    case Mode::Cwr: return "CWR";
    case Mode::Sam: return "SAM";
    case Mode::Sal: return "SAL";
    case Mode::Sah: return "SAH";
    }
    return "AM";
}

std::optional<Mode> ModeFromName(std::string_view name)
{
    // The match is exact, so "usb" finds nothing.
    for (Mode mode : AllModes)
        if (ModeName(mode) == name)
            return mode;
    return std::nullopt;
}

}  // namespace varnox
