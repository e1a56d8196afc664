// Moves the stream's centre from the local oscillator to the frequency asked: the
// receiver tunes in steps of 0.5 to 25 kHz, the rest is a mix in software.
#pragma once

#include <complex>
#include <cstddef>

struct nco_crcf_s;

namespace varnox {

class RemainderShift {
public:
    explicit RemainderShift(int sampleRate);
    ~RemainderShift();
    RemainderShift(const RemainderShift&) = delete;
    RemainderShift& operator=(const RemainderShift&) = delete;

    // hz: wanted centre minus the local oscillator. A signal at the wanted centre comes
    // out at 0 Hz; the phase runs on across calls and across changes of hz.
    void Process(std::complex<float>* samples, std::size_t count, double hz);

private:
    nco_crcf_s* nco_;
    int sampleRate_;
    double hz_ = 0;
};

}  // namespace varnox
