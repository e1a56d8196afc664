#include "soapy/RemainderShift.h"

#include <cmath>
#include <numbers>

namespace varnox {

// A phasor turned by a fixed step in double precision, brought back to unit length once a
// block: the phase is exact to far below what a 24-bit sound card resolves. liquid-dsp's
// oscillators (nco_crcf, either kind) read a sine table and wobble by up to 0.004 rad a
// sample, a spur only 48 dB down beside every strong carrier.
void RemainderShift::Process(std::complex<float>* samples, std::size_t count, double hz)
{
    if (hz != hz_) {
        hz_ = hz;
        step_ = std::polar(1.0, -2 * std::numbers::pi * hz / sampleRate_);
    }
    if (hz_ == 0)
        return;
    std::complex<double> phasor = phasor_;
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] *= std::complex<float>(phasor);
        phasor *= step_;
    }
    phasor_ = phasor / std::abs(phasor);
}

}  // namespace varnox
