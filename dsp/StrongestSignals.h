// The strongest signals in a spectrum frame, for a list that a screen reader can read and a listener can tune from.
#pragma once

#include <vector>

#include "dsp/Spectrum.h"

namespace varnox::dsp {

struct SignalPeak {
    int offsetHz;  // from the centre (the local oscillator), to the nearest Hz
    float dbfs;    // the peak's level in its bin
};

struct PeakSearch {
    int lowHz = -1'000'000'000;  // the part of the passband to search, relative to the centre
    int highHz = 1'000'000'000;
    int maxCount = 10;
    float aboveFloorDb = 12.0f;  // how far above the noise floor (the median bin) a peak must stand
    int minSpacingHz = 2000;     // peaks closer than this to a stronger one are its side bands
};

// Strongest first. Runs on the window's thread (it allocates); a frame of 4096 bins
// takes a few tens of microseconds.
std::vector<SignalPeak> FindStrongestSignals(const SpectrumFrame& frame, const PeakSearch& search = {});

}  // namespace varnox::dsp
