// Where the spectrum is taken: the I/Q as the window draws it, passed on untouched.
#pragma once

#include "dsp/Block.h"
#include "dsp/Spectrum.h"

namespace varnox::dsp {

class SpectrumTap final : public IqBlock {
public:
    SpectrumTap(int sampleRate, int framesPerSecond, int fftSize) : spectrum_(sampleRate, framesPerSecond, fftSize) {}
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;
    // Window thread: the newest frame, valid until the next call.
    const SpectrumFrame& Latest() { return spectrum_.Latest(); }

private:
    Spectrum spectrum_;
};

}  // namespace varnox::dsp
