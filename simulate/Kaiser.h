// The Kaiser window, for the simulator's FIR filters: its one parameter trades the main lobe for the side lobes.
#pragma once

#include <algorithm>
#include <cmath>

namespace varnox {

// The modified Bessel function of the first kind, order zero, by its series.
inline double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The window's value at tap i of n, for a beta that gives about (beta / 0.1102 + 8.7) dB
// of stop band.
inline double KaiserWindow(double i, double n, double beta)
{
    const double r = 2 * i / (n - 1) - 1;
    return BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / BesselI0(beta);
}

inline double KaiserBeta(double stopBandDb) { return 0.1102 * (stopBandDb - 8.7); }

}  // namespace varnox
