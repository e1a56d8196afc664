/*
 * Turns levels into S-unit text and hamlib's integers; the dBm functions round to whole dB first,
 * so text and number agree.
 */
#include "demod/SignalStrength.h"

#include <algorithm>
#include <cmath>

namespace varnox {
namespace {
constexpr int S1Dbm = S9Dbm - 8 * DbPerSUnit;
}  // namespace

std::string SUnits(float dbm)
{
    const long whole = std::lround(dbm);
    if (whole < S1Dbm) return "S0";
    // Whole S-units, rounded down: -100 dBm is 21 dB above S1, and 21 / 6 gives 3, so "S4".
    if (whole < S9Dbm) return "S" + std::to_string(1 + (whole - S1Dbm) / DbPerSUnit);
    if (whole == S9Dbm) return "S9";
    return "S9+" + std::to_string(whole - S9Dbm);
}

std::string SignalText(float dbm) { return SUnits(dbm) + ", " + std::to_string(std::lround(dbm)) + " dBm"; }

int StrengthDb(float dbm) { return static_cast<int>(std::lround(dbm)) - S9Dbm; }

int RawStrength(float dbfs) { return static_cast<int>(std::clamp<long>(std::lround(255 + 2 * dbfs), 0, 255)); }

}  // namespace varnox
