// Cancels the mirror images that the receiver's unequal I and Q paths make, learning the correction while listening or taking the listener's.
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "dsp/Block.h"
#include "dsp/MirrorEstimator.h"
#include "dsp/MirrorState.h"
#include "dsp/TripleBuffer.h"

namespace varnox::dsp {

// At the I/Q rate, after DC removal. ListenSettings::mirror chooses:
// - Off: the samples pass untouched, bit for bit, and nothing is measured.
// - Automatic: the correction is learned from what is heard (MirrorEstimator) and applied,
//   at every frequency of the passband; the I/Q comes out MirrorState::kDelay samples late.
// - Manual: the listener's flat gain and phase are undone, with the same delay; what it
//   reaches is measured, and learning goes on beneath so Automatic starts informed.
//
// Threads. One audio thread calls Configure and Process. Any one other thread at a time
// (the session's) may Export and Import, and any thread may read RejectionDb: states go
// back and forth through triple buffers, so the audio side never waits or allocates.
class MirrorCorrection final : public IqBlock {
public:
    MirrorCorrection(int sampleRate, std::size_t maxBlock);

    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

    // The image rejection the correction in force reaches on the stations heard, in dB (62
    // for a mirror 62 dB down); nothing while Off or before a station 10 dB above the noise
    // was heard.
    std::optional<float> RejectionDb() const;

    // What Automatic has learned as of its last step (a tenth of a second ago at most).
    MirrorState Export();
    // Starts Automatic from a state learned before at this sample rate (the last one of
    // this band and input, after a band change or at start): the statistics start anew, and
    // the state's taps are in force from the next block on, untouched until what is heard
    // now is known as well as the state's confidence says (two seconds at most). A state
    // that hands out the band mirrored is taken the right way round. False, and nothing
    // changes, for another sample rate, a confidence outside 0..1, or a correction that
    // would mirror part of the band.
    bool Import(const MirrorState& state);

private:
    void UseTaps(const MirrorState::Taps& taps);
    void Correct(const Complex* in, Complex* out, std::size_t n);
    void Remember(const Complex* in, std::size_t n);
    void Publish();

    int sampleRate_;
    std::size_t maxBlock_;
    MirrorMode mode_ = MirrorMode::Off;
    MirrorEstimator estimator_;
    MirrorState::Taps learned_{};
    MirrorState::Taps manual_{};
    // The taps in force, reversed and doubled for the filter loop.
    alignas(32) float fromQ_[MirrorState::kTaps]{};
    alignas(32) float fromI_[MirrorState::kTaps]{};
    // I and Q apart, the last kTaps - 1 samples before the block's.
    std::vector<float> historyI_, historyQ_;

    TripleBuffer<MirrorState> exports_;  // audio thread writes, the session reads
    TripleBuffer<MirrorState> imports_;  // the session writes, audio thread reads
    std::mutex sessionSide_;             // never taken on the audio thread
    std::atomic<float> rejectionDb_;
};

}  // namespace varnox::dsp
