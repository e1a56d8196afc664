// The squelch: the channel's power measured against the listener's level, and the audio muted (without a click) while it stays below.
#pragma once

#include <atomic>
#include <cstddef>
#include <span>

#include "dsp/Block.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {

// The level the listener sets (ListenSettings::squelch.level, 0 .. 1, as hamlib's "L SQL"
// sends it) as the channel power at which the squelch opens: 0 is off (minus infinity,
// always open); above 0 linear in dB from -130 dBFS to -20 dBFS at 1, so 0.5 is -75 dBFS.
// dBFS as the signal meter reads the channel: a complex tone at full scale is 0 dBFS.
float SquelchThresholdDbfs(float level);

// Two blocks sharing one state. Level() sits on the channel after the channel filter and
// before the AGC (after it every station reads alike), leaves the samples as they are and
// measures their power; Gate() sits on the audio, after the noise reduction and before
// the volume, and mutes it while the squelch is closed. Both see the same run of samples
// at the channel rate in turn (the level block first); the gate opens and closes at the
// sample the level block decided it, so neither the block length nor the tools' delays
// between them (the noise reduction's 16 ms) change its timing by more than that delay.
//
// The power is averaged over 20 ms. The squelch opens when the average reaches the
// threshold (within a few ms of a signal 10 dB over it), and closes when it has stayed
// 3 dB below the threshold for a hold of 200 ms: hysteresis and hold keep noise near the
// level from chattering, and bridge the gaps between words. Opening and closing ramp over
// 5 ms (a raised cosine), so neither clicks. A strong signal that stops takes a little
// longer than the hold to close, while its average falls: 20 ms for every 4.3 dB above
// the closing level.
//
// Off (level 0) the gate copies the audio unchanged and reads open; the level is still
// measured.
class Squelch {
public:
    explicit Squelch(int channelRate = 48000);
    Squelch(const Squelch&) = delete;
    Squelch& operator=(const Squelch&) = delete;

    IqBlock& Level() { return level_; }
    AudioBlock& Gate() { return gate_; }
    // What either block's Configure does: both take the same settings.
    void Configure(const ListenSettings& settings);

    // Any thread (the scanner asks whether something is there).
    bool IsOpen() const { return openNow_.load(std::memory_order_relaxed); }
    // The channel's power as the squelch averages it, in dBFS.
    float LevelDbfs() const { return levelDbfs_.load(std::memory_order_relaxed); }

private:
    class LevelBlock : public IqBlock {
    public:
        explicit LevelBlock(Squelch& owner) : owner_(owner) {}
        void Configure(const ListenSettings& settings) override { owner_.Configure(settings); }
        std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

    private:
        Squelch& owner_;
    };
    class GateBlock : public AudioBlock {
    public:
        explicit GateBlock(Squelch& owner) : owner_(owner) {}
        void Configure(const ListenSettings& settings) override { owner_.Configure(settings); }
        std::size_t Process(std::span<const float> in, std::span<float> out) override;

    private:
        Squelch& owner_;
    };

    // Where, in the last run the level block saw, the squelch opened or closed. More than
    // fit in one run (it cannot: each open lasts at least the hold) keep the last state.
    static constexpr int kMaxChanges = 8;
    struct Change {
        std::size_t at;
        bool open;
    };

    LevelBlock level_{*this};
    GateBlock gate_{*this};

    const float averageStep_;
    const int hold_;       // samples
    const float rampStep_;

    bool on_ = false;
    float openPower_ = 0;   // the threshold, as a power
    float closePower_ = 0;  // 3 dB below it

    // Level side, handed to the gate side in the same thread.
    float average_ = 0;
    bool open_ = true;
    int holdLeft_ = 0;
    bool openBefore_ = true;  // at the start of the level block's last run
    Change changes_[kMaxChanges] = {};
    int changeCount_ = 0;

    // Gate side.
    float ramp_ = 1;  // 0 muted .. 1 open, before the raised cosine

    std::atomic<bool> openNow_{true};
    std::atomic<float> levelDbfs_{kFloorDbfs};
};

}  // namespace varnox::dsp
