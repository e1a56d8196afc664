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
// Whether a frequency is one the receiver takes: finite and inside the advertised range.
bool InAdvertisedRange(double hz);

// A frequency is taken when it lies inside the advertised range, both ends included, and
// refused otherwise (or when it is not a finite number), whatever the offset. Each band
// offers its count nearest to (frequency - offset) / (kHz per count), a tie going to the
// higher count, kept inside the band's range; the band whose count puts the readout (with
// the offset) closest to the frequency wins. Between equally close bands: the one in
// force, else the finest step (fewest kHz per count). So a frequency lands where the
// receiver can show it best, whatever band an earlier set left in force.
std::optional<FrequencyPlan> PlanFrequency(double hz, std::size_t rowInForce, int offsetKhz);

}  // namespace varnox
