#include "soapy/RemainderShift.h"

#include <cmath>
#include <numbers>

#include <liquid/liquid.h>

namespace varnox {

RemainderShift::RemainderShift(int sampleRate)
    // The VCO kind computes each sample's phasor exactly instead of from a table, so the
    // centre lands on the Hz asked.
    : nco_(nco_crcf_create(LIQUID_VCO)), sampleRate_(sampleRate)
{
}

RemainderShift::~RemainderShift() { nco_crcf_destroy(nco_); }

void RemainderShift::Process(std::complex<float>* samples, std::size_t count, double hz)
{
    if (hz != hz_) {
        hz_ = hz;
        nco_crcf_set_frequency(nco_, static_cast<float>(2 * std::numbers::pi * hz / sampleRate_));
    }
    if (hz_ == 0)
        return;
    nco_crcf_mix_block_down(nco_, reinterpret_cast<liquid_float_complex*>(samples),
                            reinterpret_cast<liquid_float_complex*>(samples),
                            static_cast<unsigned>(count));
}

}  // namespace varnox
