// The short-wave broadcast bands as listeners name them ("49 m"), with their edges and the channel raster.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace varnox {

struct BroadcastBand {
    std::string_view name;  // "49 m": the wavelength listeners call it by
    int lowKhz;
    int highKhz;
};

// Short-wave broadcasters keep to channels 5 kHz apart, on whole multiples of 5 kHz.
inline constexpr int BroadcastRasterKhz = 5;

// The bands the broadcasters' coordination plans by, from the tropical 120 m up to 11 m.
inline constexpr std::array<BroadcastBand, 14> BroadcastBands = {{
    {"120 m", 2300, 2495},
    {"90 m", 3200, 3400},
    {"75 m", 3900, 4000},
    {"60 m", 4750, 5060},
    {"49 m", 5900, 6200},
    {"41 m", 7200, 7450},
    {"31 m", 9400, 9900},
    {"25 m", 11600, 12100},
    {"22 m", 13570, 13870},
    {"19 m", 15100, 15800},
    {"16 m", 17480, 17900},
    {"15 m", 18900, 19020},
    {"13 m", 21450, 21850},
    {"11 m", 25670, 26100},
}};

// The broadcast band a frequency lies in, edges included.
inline std::optional<BroadcastBand> BroadcastBandAt(double kHz)
{
    for (const BroadcastBand& band : BroadcastBands)
        if (kHz >= band.lowKhz && kHz <= band.highKhz)
            return band;
    return std::nullopt;
}

}  // namespace varnox
