// One step of the listening chain: samples in, samples out, one job.
#pragma once

#include <complex>
#include <cstddef>
#include <span>

#include "demod/ListenSettings.h"

namespace varnox::dsp {

using Complex = std::complex<float>;

// Every block of the chain has this shape. A block owns whatever it needs, made when the
// block is made (for the chain's sample rate and longest run); Configure and Process run
// on the audio thread and never allocate, lock or wait.
//
// Process reads `in` and writes `out`, which may be the same memory unless the block says
// otherwise, and returns how many samples it wrote: as many as it read, except for a block
// that changes the rate. Configure is called between two Process calls whenever the
// listener's settings changed; a block takes what concerns it and leaves the rest.
template <typename In, typename Out>
class Block {
public:
    virtual ~Block() = default;
    virtual void Configure(const ListenSettings& settings) { (void)settings; }
    virtual std::size_t Process(std::span<const In> in, std::span<Out> out) = 0;
};

using IqBlock = Block<Complex, Complex>;      // I/Q or the channel in, the same out
using DetectorBlock = Block<Complex, float>;  // the channel in, audio out
using AudioBlock = Block<float, float>;       // audio in, audio out

}  // namespace varnox::dsp
