// Frequency arithmetic of the receiver: counts to kHz and Hz, and frequencies as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnox {

// Readout kHz per tuning count of a band: BandFactor / 4.
constexpr double KhzPerCount(double bandFactor) { return bandFactor / 4; }

// Readout in kHz for a tuning count, without the display offset.
double ReadoutKhz(int count, double bandFactor);

// What the readout shows with the display offset, in Hz.
double ReadoutHz(int count, double bandFactor, int offsetKhz);

// A frequency in Hz as people and programs write it: plain decimal digits with an optional
// fraction ("7050000", "7050000.000000"). No sign, exponent, grouping, unit, "inf" or
// "nan"; the locale plays no part. The command line and remote control take exactly this.
std::optional<double> ParseHz(std::string_view text);

// Whole Hz, plain digits ("6075000"); "0" for what is not a finite number.
std::string FormatHz(double hz);

}  // namespace varnox
