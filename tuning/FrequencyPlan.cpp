#include "tuning/FrequencyPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tuning/BandPlan.h"

namespace varnox {

namespace {

// Every edge is a whole number of Hz, exact in a double.
double KhzPerCount(std::size_t row) { return BandTable[row].BandFactor / 4; }

bool Holds(std::size_t row, double hz, int offsetKhz)
{
    return hz >= LowestReadoutHz(row, offsetKhz) && hz <= HighestReadoutHz(row, offsetKhz);
}

}  // namespace

double LowestReadoutHz(std::size_t row, int offsetKhz)
{
    return (BandTable[row].Min * KhzPerCount(row) + offsetKhz) * 1000;
}

double HighestReadoutHz(std::size_t row, int offsetKhz)
{
    return (BandTable[row].Max * KhzPerCount(row) + offsetKhz) * 1000;
}

std::optional<std::size_t> RowOfBandFactor(double bandFactor)
{
    for (std::size_t row = 0; row < BandTable.size(); ++row)
        if (BandTable[row].BandFactor == bandFactor)
            return row;
    return std::nullopt;
}

double AdvertisedLowestHz() { return LowestReadoutHz(0, 0); }

double AdvertisedHighestHz() { return HighestReadoutHz(BandTable.size() - 1, 0); }

std::optional<FrequencyPlan> PlanFrequency(double hz, std::size_t rowInForce, int offsetKhz)
{
    if (!std::isfinite(hz) || hz < AdvertisedLowestHz() || hz > AdvertisedHighestHz())
        return std::nullopt;
    std::optional<std::size_t> chosen;
    if (rowInForce < BandTable.size() && Holds(rowInForce, hz, offsetKhz)) {
        chosen = rowInForce;
    } else {
        for (std::size_t row = 0; row < BandTable.size(); ++row)
            if (Holds(row, hz, offsetKhz) && (!chosen || KhzPerCount(row) < KhzPerCount(*chosen)))
                chosen = row;
    }
    if (!chosen) {
        // Inside the range, but the offset moved every band away from it (the ends of the
        // range): the edge of the band that comes nearest.
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t row = 0; row < BandTable.size(); ++row) {
            const double distance =
                std::max(LowestReadoutHz(row, offsetKhz) - hz, hz - HighestReadoutHz(row, offsetKhz));
            if (distance < nearest || (distance == nearest && KhzPerCount(row) < KhzPerCount(*chosen))) {
                nearest = distance;
                chosen = row;
            }
        }
        const BandRow& band = BandTable[*chosen];
        return FrequencyPlan{*chosen, hz < LowestReadoutHz(*chosen, offsetKhz) ? band.Min : band.Max};
    }
    const double counts = (hz / 1000 - offsetKhz) / KhzPerCount(*chosen);
    int count = static_cast<int>(std::floor(counts + 0.5));
    // Rounding cannot leave a range that holds the frequency, but keep the bar's rule anyway.
    const BandRow& band = BandTable[*chosen];
    count = count < band.Min ? band.Min : (count > band.Max ? band.Max : count);
    return FrequencyPlan{*chosen, count};
}

}  // namespace varnox
