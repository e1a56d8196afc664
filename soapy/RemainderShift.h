// Moves the stream's centre from the local oscillator to the frequency asked: the
// receiver tunes in steps of 0.5 to 25 kHz, the rest is a mix in software.
#pragma once

#include <complex>
#include <cstddef>

namespace varnox {

class RemainderShift {
public:
    explicit RemainderShift(int sampleRate) : sampleRate_(sampleRate) {}

    // hz: wanted centre minus the local oscillator. A signal at the wanted centre comes
    // out at 0 Hz; the phase runs on across calls and across changes of hz.
    void Process(std::complex<float>* samples, std::size_t count, double hz);

private:
    int sampleRate_;
    double hz_ = 0;
    std::complex<double> step_ = 1;   // one sample's turn, backwards
    std::complex<double> phasor_ = 1;
};

}  // namespace varnox
