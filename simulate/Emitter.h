// What one transmitter puts on the air, as complex baseband around its RF frequency at the simulator's inner rate.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulate/Band.h"

namespace varnox {

// The rate every transmitter is made at before it is moved into the receiver's band:
// wide enough for broadcast audio on both side bands (±4.5 kHz), and 48, 96 and 192 kHz
// are whole multiples of it.
inline constexpr int kEmitterRate = 16000;

class Emitter {
public:
    virtual ~Emitter() = default;
    // The next n samples, numbered from firstSample at kEmitterRate since 1970-01-01 UTC
    // (FT8 keeps to its cycle by them). Allocates nothing.
    virtual void Generate(std::int64_t firstSample, std::complex<float>* out, std::size_t n) = 0;
};

// One station of the list; `seed` makes its voice its own. Blocks are at most maxBlock
// samples.
std::unique_ptr<Emitter> MakeEmitter(const Station& station, std::uint64_t seed, std::size_t maxBlock);

// All FT8 signals on one dial frequency together, their tones above the dial: one
// transmitter to move into the band instead of one for each.
std::unique_ptr<Emitter> MakeFt8Emitter(const std::vector<const Station*>& signals);

}  // namespace varnox
