// Holds the channel at a steady level, fast, medium or slow: with hang on SSB and CW, following the carrier on AM; off, the manual gain.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>

#include "dsp/Block.h"

namespace varnox::dsp {

// The channel in (after the channel filter), the channel out at the level the detectors
// expect; in and out may be the same memory.
//
//              attack   hang (SSB, CW)   decay
//   fast       2 ms     200 ms           100 ms
//   medium     2 ms     300 ms           400 ms
//   slow       2 ms     500 ms           1 s
//
// The gain moves in dB: towards a lower gain with the attack's time constant, towards a
// higher one with the decay's, so that after the signal has dropped by 40 dB the gain has
// come back up by 25 dB (to within 1/e of the drop) one decay time after the hang (on AM,
// after the carrier's fall has been measured: 40 to 80 ms).
//
// SSB and CW: the gain is set by the envelope's peaks (a steady tone comes out at an
// amplitude of 1), and it hangs, unchanged, for the hang time after the last peak that
// came within 1 dB of setting it; only then does it decay, and the decay goes on until a
// peak comes above the level again. So the gaps between words do not bring the noise up,
// and the next word does not start too loud.
//
// AM, SAM, SAL, SAH: the gain follows the carrier (it comes out at an amplitude of 1),
// measured as the envelope's mean through a 20 Hz low-pass of the fourth order, so the
// modulation, down to its lowest tones, does not move the gain: no pumping, no distortion
// of the envelope (at 60 Hz and 100 % the gain's ripple adds 0.5 dB to the envelope
// detector's own distortion at the fast speed; a 40 Hz corner would add 4.6 dB). The
// carrier takes that filter's time (about 30 ms) to be measured, so
// on AM a stronger signal is first caught by its peaks (the attack of 2 ms, holding the
// envelope's peaks at 8 dB over the level, room for 100 % modulation); there is no hang.
//
// Medium keeps the level the chain's AGC has always held, and recovers as fast (400 ms to
// within 1/e of a 40 dB drop); its attack was 180 ms, now 2 ms. Off (the `agc` switch
// off, or the speed Off) multiplies by the manual gain and nothing else.
class AgcBlock : public IqBlock {
public:
    explicit AgcBlock(int channelRate = 48000);

    // Reads agc, manualGainDb, agcTiming and mode. Switched on, the AGC starts from the
    // manual gain, so that nothing jumps.
    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

    // The gain in force at the end of the last Process, in dB; safe from any thread.
    float GainDb() const { return gainDbShown_.load(std::memory_order_relaxed); }

private:
    // The gain is worked out for runs of this many samples (a third of a millisecond) and
    // moved smoothly across each.
    static constexpr std::size_t kRun = 16;

    void SetTiming(AgcSpeed speed);
    float WantedDb(std::span<const Complex> run, double seconds);

    const int rate_;
    bool active_ = false;
    bool followCarrier_ = false;
    AgcSpeed speed_ = AgcSpeed::Off;
    float manualDb_ = 0;
    float manualGain_ = 1;
    double attackSeconds_ = 0, hangSeconds_ = 0, decaySeconds_ = 0;

    float gainDb_ = 0;
    float gain_ = 1;  // linear, at the end of the last run
    double hangLeft_ = 0;
    float carrier_[4] = {};  // the carrier's low-pass, its four poles

    std::atomic<float> gainDbShown_{0};
};

}  // namespace varnox::dsp
