// Impulse noise blanked in the I/Q: a sample far above the band's running mean power is replaced, with a short guard around it, by what the band was doing just before.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dsp/Block.h"

namespace varnox::dsp {

// Sits at the I/Q rate, before the shift to the dial and the channel filter: there an
// impulse from an ignition or a switching supply is a few samples long and stands far
// above everything, while after the channel filter it has been stretched into the
// filter's ringing and sits under the station.
//
// Each sample's power is compared with a running mean of the band's power (about 2 ms);
// one above threshold × mean is an impulse. It is blanked together with a guard of about
// 10 µs on each side (the impulse's flanks, below the threshold but well above the
// station); the output is delayed by the guard, so that the blanker can look ahead.
//
// What goes into the gap. Zeroing it costs the band's whole signal over the gap: at
// 48 kHz five samples every 10 ms, which the AM detector hears as a 100 Hz buzz only
// 22 dB under the tone. Holding the last sample is no better, because the station
// listened to sits anywhere in the band and turns by up to half a cycle a sample. So the
// gap is filled by carrying the band on: a linear predictor of order 8, fitted by Burg's
// method to the 32 samples before the gap, continues every carrier in the band across
// it. That leaves the buzz 60 dB under the tone with the station alone, and 33 dB or more
// beside a neighbour 20 dB stronger. The fit runs once for a gap, not for every sample;
// under dense impulses one fit serves a millisecond.
//
// The mean takes in at most threshold × mean from a blanked sample, so impulses barely
// raise it. A run over the threshold longer than any impulse (100 µs) is a station that
// came up, or the first signal after silence: its level becomes the mean at once.
//
// Off, it copies its input unchanged and adds no delay. Turned on, it starts from an
// empty past; turned off, the guard's few samples waiting in it are dropped.
class NoiseBlanker : public IqBlock {
public:
    explicit NoiseBlanker(int sampleRate);

    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

    // The look-ahead, in samples: the delay it adds while on.
    int DelaySamples() const { return guard_; }

    // Any thread: samples blanked since the block was made (a window may show the blanker
    // at work from how fast this grows).
    std::uint64_t BlankedSamples() const { return blankedTotal_.load(std::memory_order_relaxed); }

private:
    static constexpr int kMaxGuard = 16;
    static constexpr unsigned kPast = 32;  // the outputs a gap's fill is fitted to
    static constexpr unsigned kPastMask = kPast - 1;
    static constexpr unsigned kOrder = 8;

    void FitPredictor();

    int guard_;            // samples blanked before and after each impulse
    float meanStep_;       // the running mean's step per sample
    int longestImpulse_;   // in samples
    std::int64_t fitLifetime_;  // samples one fit serves
    bool on_ = false;
    float threshold_ = 1;  // as a power ratio
    float mean_ = 0;       // the band's running mean power; 0: not measured yet
    int remaining_ = 0;    // outputs still to be filled
    int over_ = 0;         // samples over the threshold in a row
    std::int64_t clock_ = 0;     // samples taken while on
    std::int64_t fittedAt_ = -(std::int64_t{1} << 40);
    unsigned delayPos_ = 0;
    unsigned pastPos_ = 0;
    Complex delay_[kMaxGuard] = {};
    Complex past_[kPast] = {};  // the last outputs, filled ones included
    Complex coefficients_[kOrder] = {};
    std::atomic<std::uint64_t> blankedTotal_{0};
};

}  // namespace varnox::dsp
