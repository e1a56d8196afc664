// A signal's strength in the listener's and the rig client's terms: S-units, dB over S9 (hamlib's STRENGTH), and the meter's raw count.
#pragma once

#include <string>

namespace varnox {

// The short-wave S-meter: S9 is -73 dBm (50 µV into 50 ohms), each S-unit 6 dB, so S1 is
// -121 dBm; above S9 the dB over it.
inline constexpr int S9Dbm = -73;
inline constexpr int DbPerSUnit = 6;

// A reading is taken to the whole dBm first, as it is shown beside its S-units, and both
// come from that: "S0" below S1, "S1" to "S9", then "S9+1", "S9+10", ...
std::string SUnits(float dbm);
// "S9+10, -63 dBm"
std::string SignalText(float dbm);
// hamlib's STRENGTH level: the whole dB over S9 (-48 at S1, 0 at S9, 10 at S9+10).
int StrengthDb(float dbm);
// hamlib's RAWSTR level: the channel's level before calibration, in half-dB counts below
// full scale: 255 at 0 dBFS (and above), 135 at -60 dBFS, 0 at -127.5 dBFS and below.
int RawStrength(float dbfs);

}  // namespace varnox
