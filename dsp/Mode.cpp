/*
 * Fixed rules that give each mode its default width, its edges around the dial and its text name.
 */
#include "dsp/Mode.h"

#include <algorithm>

namespace varnox::dsp {

// Speech on SSB starts about 300 Hz up: below it is hum and the rest of the carrier.
constexpr int kSsbLowEdgeHz = 300;

int DefaultPassbandHz(Mode mode)
{
    switch (mode) {
    case Mode::Am: return 6000;
    case Mode::Usb:
    case Mode::Lsb: return 2400;
    case Mode::Cw:
    case Mode::Cwr: return 500;
    }
    // Reached only by a value outside the enum.
    return 6000;
}

Passband PassbandEdges(Mode mode, int passbandHz)
{
    // Clamped first, so USB at 50 Hz still spans 300 to 400.
    const int width = std::clamp(passbandHz, kMinPassbandHz, kMaxPassbandHz);
    switch (mode) {
    case Mode::Usb: return {kSsbLowEdgeHz, kSsbLowEdgeHz + width};
    case Mode::Lsb: return {-kSsbLowEdgeHz - width, -kSsbLowEdgeHz};
    case Mode::Am:
    case Mode::Cw:
    case Mode::Cwr: break;
    }
    // The upper edge takes the remainder, so an odd width stays whole: 501 gives -250 to 251.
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
    }
    return "AM";
}

// The match is exact, case included: "usb" finds nothing.
std::optional<Mode> ModeFromName(std::string_view name)
{
    for (Mode m : {Mode::Am, Mode::Usb, Mode::Lsb, Mode::Cw, Mode::Cwr})
        if (ModeName(m) == name) return m;
    return std::nullopt;
}

}  // namespace varnox::dsp
