#include "tuning/FrequencyPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tuning/BandPlan.h"
#include "tuning/Frequency.h"

namespace varnox {

namespace {

// Every edge is a whole number of Hz, exact in a double.
double RowKhzPerCount(std::size_t row) { return KhzPerCount(BandTable[row].BandFactor); }

bool Holds(std::size_t row, double hz, int offsetKhz)
{
    return hz >= LowestReadoutHz(row, offsetKhz) && hz <= HighestReadoutHz(row, offsetKhz);
}

}  // namespace

double LowestReadoutHz(std::size_t row, int offsetKhz)
{
    return ReadoutHz(BandTable[row].Min, BandTable[row].BandFactor, offsetKhz);
}

double HighestReadoutHz(std::size_t row, int offsetKhz)
{
    return ReadoutHz(BandTable[row].Max, BandTable[row].BandFactor, offsetKhz);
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
            if (Holds(row, hz, offsetKhz) && (!chosen || RowKhzPerCount(row) < RowKhzPerCount(*chosen)))
                chosen = row;
    }
    if (!chosen) {
        // Inside the range, but the offset moved every band away from it (the ends of the
        // range): the edge of the band that comes nearest.
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t row = 0; row < BandTable.size(); ++row) {
            const double distance =
                std::max(LowestReadoutHz(row, offsetKhz) - hz, hz - HighestReadoutHz(row, offsetKhz));
            if (distance < nearest || (distance == nearest && RowKhzPerCount(row) < RowKhzPerCount(*chosen))) {
                nearest = distance;
                chosen = row;
            }
        }
        const BandRow& band = BandTable[*chosen];
        return FrequencyPlan{*chosen, hz < LowestReadoutHz(*chosen, offsetKhz) ? band.Min : band.Max};
    }
    const double counts = (hz / 1000 - offsetKhz) / RowKhzPerCount(*chosen);
    int count = static_cast<int>(std::floor(counts + 0.5));
    // Rounding cannot leave a range that holds the frequency, but keep the bar's rule anyway.
    const BandRow& band = BandTable[*chosen];
    count = count < band.Min ? band.Min : (count > band.Max ? band.Max : count);
    return FrequencyPlan{*chosen, count};
}

}  // namespace varnox
