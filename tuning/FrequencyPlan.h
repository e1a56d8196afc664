// Which band and which tuning count put a wanted frequency on the readout.
#pragma once

#include <cstddef>
#include <optional>

namespace varnox {

struct FrequencyPlan {
    std::size_t row = 0;  // index into BandTable
    int count = 0;        // tuning position within that row's range
};

// Readout range of a row with the display offset, in Hz, both ends included.
double LowestReadoutHz(std::size_t row, int offsetKhz);
double HighestReadoutHz(std::size_t row, int offsetKhz);

// The row whose BandFactor is the one in force; every row has its own factor.
std::optional<std::size_t> RowOfBandFactor(double bandFactor);

// The range the receiver advertises, whatever the display offset: 130 kHz to 30 MHz.
double AdvertisedLowestHz();
double AdvertisedHighestHz();

// A frequency is taken when it lies inside the advertised range, both ends included, and
// refused otherwise (or when it is not a finite number), whatever the offset. The band:
// the one in force when its readout range (with the offset) holds the frequency,
// otherwise the covering row with the finest step (fewest kHz per count). The count: the
// nearest to (frequency - offset) / (kHz per count), a tie going to the higher count.
// Where the offset moves every band away from a frequency inside the range, the edge
// count of the band that comes nearest.
std::optional<FrequencyPlan> PlanFrequency(double hz, std::size_t rowInForce, int offsetKhz);

}  // namespace varnox
