// A built-in band on the air: the I/Q this receiver would deliver at the local oscillator in force, made up as it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "simulate/Band.h"
#include "simulate/FrontEnd.h"
#include "sound/IqSource.h"
#include "sound/LocalOscillatorFeed.h"

namespace varnox {

struct SimulationOptions {
    // Paced by the clock as a sound card delivers, or as fast as asked (for tests and tools).
    bool realTime = true;
    FrontEnd::Flaws flaws;
    // The UTC time of the first sample, in seconds since 1970; none: the clock's at Start.
    // FT8 keeps to its 15-second cycle by it.
    std::optional<double> startUtcSeconds;
    std::uint64_t seed = 1;  // the noise's and the voices'
    // How long after the local oscillator changes in `lo` the band there is heard, on the
    // samples' clock: the feed changes as the tuning begins, before its 10 ms pause and
    // the stream, and the PLL takes some 10 ms more to settle; until then the band of the
    // tuning before goes on. 0: at the next block.
    int retuneDelayMs = 20;
};

// The stations of `band` whose whole signal lies within the passband around the local
// oscillator (±sampleRate/2), each at its RF frequency less the local oscillator, over
// the noise of that band, with the receiver's flaws. The source reads the local
// oscillator from `lo` once a block of 10 ms and hears the new tuning retuneDelayMs after
// it saw it (the first tuning at once), so a new tuning is heard within one block more.
// Stations partly outside the passband are left out whole, as the sound card's
// anti-alias filter would take them, never folded back. Rates: 48000, 96000 or 192000;
// anything else is null. The source never fails, allocates nothing and takes no lock
// while it runs.
std::unique_ptr<IqSource> OpenSimulatedBand(const SimulatedBand& band, int sampleRate,
                                            std::shared_ptr<const LocalOscillatorFeed> lo,
                                            const SimulationOptions& options = {});

}  // namespace varnox
