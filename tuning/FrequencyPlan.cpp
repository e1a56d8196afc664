/*
 * Finds the band and count for a wanted frequency by trying each row of BandTable and keeping the
 * smallest miss on the readout. The functions hold no state, so the caller passes in the row in
 * force and the offset.
 */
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

// This and the next function rely on the table's order: the first row holds the lowest edge, the
// last row the highest.
double AdvertisedLowestHz() { return LowestReadoutHz(0, 0); }

double AdvertisedHighestHz() { return HighestReadoutHz(BandTable.size() - 1, 0); }

bool InAdvertisedRange(double hz)
{
    return std::isfinite(hz) && hz >= AdvertisedLowestHz() && hz <= AdvertisedHighestHz();
}

std::optional<FrequencyPlan> PlanFrequency(double hz, std::size_t rowInForce, int offsetKhz)
{
    if (!InAdvertisedRange(hz))
        return std::nullopt;
    std::optional<FrequencyPlan> best;
    double bestMiss = std::numeric_limits<double>::infinity();
    for (std::size_t row = 0; row < BandTable.size(); ++row) {
        const BandRow& band = BandTable[row];
        const double counts = (hz / 1000 - offsetKhz) / RowKhzPerCount(row);
        // For 7050000 Hz with offset 15, the 5 kHz row gets count 1407 and misses by 0; the 10 kHz
        // row rounds 703.5 up to 704 and misses by 5000 Hz.
        const int count = std::clamp(static_cast<int>(std::floor(counts + 0.5)), band.Min, band.Max);
        const double miss = std::fabs(ReadoutHz(count, band.BandFactor, offsetKhz) - hz);
        // At 1000 kHz without offset, rows 1 and 2 both miss by 0: row 1 stays as the finer one
        // unless row 2 is in force.
        const bool better = !best || miss < bestMiss ||
                            (miss == bestMiss && best->row != rowInForce &&
                             (row == rowInForce || RowKhzPerCount(row) < RowKhzPerCount(best->row)));
        if (better) {
            best = FrequencyPlan{row, count};
            bestMiss = miss;
        }
    }
    return best;
}

}  // namespace varnox
