// The I/Q of an FT8 cycle on the upper sideband with a strong AM broadcast on its mirror, through a receiver whose I and Q paths differ.
#pragma once

#include <complex>
#include <vector>

namespace varnox::e2e {

inline constexpr int MirroredBandRate = 48000;
// Where the dial stands at the start, above the local oscillator (6075 kHz over 6060 kHz).
inline constexpr int MirroredBandDialHz = 15000;
// The broadcast's carrier sits where the middle of the FT8 segment has its mirror: its
// image lands at 1500 Hz of the USB audio, its programme's images all across the segment.
inline constexpr int MirroredBandBroadcastHz = -(MirroredBandDialHz + 1500);
inline constexpr double MirroredBandBroadcastAboveFt8Db = 26;
// What the front end's unequal paths do: Q 1.5 dB louder than I and 4 degrees off
// quadrature, a mirror image about 20 dB down.
inline constexpr double MirroredBandGainErrorDb = 1.5;
inline constexpr double MirroredBandPhaseErrorDeg = 4;

// Two cycles of I/Q, 30 s at MirroredBandRate, that loop seamlessly: the 15 s cycle of
// FT8 audio (12 kHz, as ft8sim writes it) on USB at the dial, so that USB there hands it
// back as it was; an AM broadcast 26 dB stronger than the FT8 signals all together, its
// programme loud music; a little noise over the whole band; then Q through the error,
// Q = g (Im s cos(phi) + Re s sin(phi)), as tests/dsp/ReceiverPaths.h has it. Peaks stay
// below half of full scale.
std::vector<std::complex<float>> MirroredBand(const std::vector<float>& ft8Cycle);

// The cycle's audio (15 s at 12 kHz) at MirroredBandRate as the analytic signal, moved up
// to a dial that many Hz from the centre (either side): USB there (the real part, once
// moved back down) is the audio itself. The cycle is taken as periodic, so the result
// (one cycle long) loops without a seam.
std::vector<std::complex<double>> OnTheUpperSideband(const std::vector<float>& ft8Cycle, int dialHz);

// The power of the FT8 signals in a cycle ft8sim made, apart from its noise: what the
// cycle holds while they are on (from 1 s to 13 s) less what it holds after they have
// ended (from 13.8 s), for messages starting no later than 1 s into the cycle.
double Ft8SignalPower(const std::vector<float>& ft8Cycle);

}  // namespace varnox::e2e
