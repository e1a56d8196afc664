// What the receiver and its sound card add to the band: the noise of the band tuned, the quadrature error and the DC offset.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulate/Random.h"

namespace varnox {

// The noise floor at an RF frequency, in dBFS in each Hz: the band's noise, atmospheric
// and man-made, falling 20 dB a decade from the long waves up, over the sound card's own
// floor of -130 dBFS/Hz. About -112 dBFS/Hz at 6 MHz, -119 at 14 MHz, -96 at 1 MHz.
double NoiseFloorDbfsPerHz(double hz);

class FrontEnd {
public:
    struct Flaws {
        // I and Q not quite in quadrature and not quite equal: Q 1.5 dB louder and 4
        // degrees off, a little more or less across the band as the two channels' filters
        // differ. The band's mirror image shows about 20 dB down.
        bool quadratureError = true;
        bool dcOffset = true;  // about -50 dBFS: a carrier at the local oscillator
    };
    FrontEnd(int sampleRate, std::uint64_t seed, Flaws flaws);

    // Sets the noise for the band the local oscillator is in.
    void Tune(double localOscillatorHz);
    // Fills a block with the noise.
    void Noise(std::complex<float>* out, std::size_t n);
    // Applies the flaws to a block, in place.
    void Distort(std::complex<float>* io, std::size_t n);

private:
    int rate_;
    Flaws flaws_;
    Random random_;
    std::vector<float> gauss_;  // 65536 draws of a unit normal, picked from at random
    float sigma_ = 0;
    float i_, own_, cross_;  // I's gain, Q's share of Q and of I
    float lastQ_ = 0;
};

}  // namespace varnox
