// The one place where a frequency in Hz becomes a phase step in radians per sample.
#pragma once

namespace varnox::dsp {

// The phase step is what liquid-dsp's oscillators take. Kept in double until the end, so a
// step lands within a millihertz at 192 kHz.
inline double PhaseStepExact(double hz, int sampleRate)
{
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    return kTwoPi * hz / static_cast<double>(sampleRate);
}
inline float PhaseStep(int hz, int sampleRate) { return static_cast<float>(PhaseStepExact(hz, sampleRate)); }

}  // namespace varnox::dsp
