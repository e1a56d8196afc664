// What the chain hands to other programs: the corrected I/Q moved and resampled to 48 kHz,
// and the audio before the listener's volume, each gathered over one Process call.
#pragma once

#include <atomic>
#include <vector>

#include "dsp/Block.h"
#include "dsp/Blocks.h"

namespace varnox::dsp {

// The I/Q as the blanker leaves it (the mirror corrected, impulses blanked, before any
// shift to the dial), with the chosen frequency moved to the chosen place and resampled to
// 48 kHz: what a DRM decoder or another SDR program takes as a stereo sound card. Passes
// its input on untouched. Made off, it costs nothing.
class IqOutTap final : public IqBlock {
public:
    static constexpr int kRate = 48000;

    // `shiftHz`: the frequency (from the local oscillator) that lands at 0 Hz in what goes out.
    IqOutTap(bool on, int sampleRate, std::size_t maxBlock, const std::atomic<int>& shiftHz);
    void Begin() { gathered_ = 0; }  // before a Process call's runs
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;
    // Room is made for two runs of maxBlock: the engine hands the chain one block at a time.
    std::span<const Complex> Gathered() const { return {out_.data(), gathered_}; }

private:
    const bool on_;
    const std::atomic<int>& shiftHz_;
    FrequencyShifter shifter_;
    Resampler resampler_;
    std::vector<Complex> moved_;
    std::vector<Complex> out_;
    std::size_t gathered_ = 0;
};

// The audio as the squelch leaves it, before the listener's volume and mute, times a gain
// of its own (unity unless changed: a decoder wants a steady level, whatever the speakers
// play). Passes its input on untouched.
class AudioOutTap final : public AudioBlock {
public:
    AudioOutTap(bool on, std::size_t maxFrames, const std::atomic<float>& gain);
    void Begin() { gathered_ = 0; }
    std::size_t Process(std::span<const float> in, std::span<float> out) override;
    std::span<const float> Gathered() const { return {out_.data(), gathered_}; }

private:
    const bool on_;
    const std::atomic<float>& gain_;
    std::vector<float> out_;
    std::size_t gathered_ = 0;
};

}  // namespace varnox::dsp
