// Hiss taken down between and under the words: a spectral gain on the audio, worked out from a running estimate of the noise.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dsp/Block.h"

namespace varnox::dsp {

// On the demodulated audio, after the notch (a whistle is no noise to estimate). The audio
// is cut into frames of 768 samples (16 ms at 48 kHz, bins of 62.5 Hz), half overlapping,
// with square-root Hann windows on the way in and out, so that frames with no change add
// back to the input exactly.
//
// In each bin:
// - the noise's power is tracked by the probability that speech is present (a bin whose
//   power stands far over the estimate is speech and leaves the estimate alone; one that
//   does not moves it), which follows the noise without the bias of a plain minimum; under
//   it, as a floor, the minimum of the smoothed power over the last second, so that noise
//   that comes up (the AGC opening in a pause, the receiver tuned) is followed within a
//   second rather than taken for speech;
// - the speech-to-noise ratio before this frame is estimated from the last frame's result
//   ("decision-directed", 98 % of it): in noise alone it stays low and changes slowly,
//   which is what keeps the remaining noise from twittering ("musical noise");
// - the gain is the one that best estimates the speech's log-amplitude (MMSE-LSA), worked
//   out against half the noise (against all of it, speech a few dB over the noise is
//   mostly taken away), not lower than a floor the strength sets: 0 dB at strength 0,
//   -30 dB at strength 1;
// - where the a-priori SNR around a bin (seven bins, two frames) says no speech is, the
//   gain goes to the floor: evenly, so the hiss between words stays hiss.
//
// Delay: 767 samples, 16.0 ms at 48 kHz (LatencySamples). Off, it copies its input
// unchanged. Turned on or off, it crossfades over 5 ms between the audio as it is and the
// reduced audio (which comes 16 ms later), so neither switch clicks; turned on, it does
// so once the reduced audio has a whole frame behind it, 16 ms after the switch.
class NoiseReduction : public AudioBlock {
public:
    explicit NoiseReduction(int audioRate = 48000);
    ~NoiseReduction() override;
    NoiseReduction(const NoiseReduction&) = delete;
    NoiseReduction& operator=(const NoiseReduction&) = delete;

    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const float> in, std::span<float> out) override;

    static constexpr int kFrame = 768;
    static constexpr int kHop = kFrame / 2;
    static constexpr int kBins = kFrame / 2 + 1;
    static constexpr int LatencySamples() { return kFrame - 1; }

private:
    void Reset();
    void Frame();
    void Gains();

    const float fadeStep_;
    const double framesPerSecond_;
    bool on_ = false;
    float floor_ = 1;   // the lowest gain, from the strength
    float mix_ = 0;     // 0: the audio as it is .. 1: reduced
    int warmUp_ = 0;    // samples before the crossfade to the reduced audio may start
    bool running_ = false;

    // Framing.
    std::vector<float> window_;   // square-root Hann, on the way in and out
    std::vector<float> input_;    // the frame being filled: the last kFrame samples
    std::vector<float> overlap_;  // the output's second half waiting for the next frame
    std::vector<float> ready_;    // kHop samples of output, handed out one by one
    int filled_ = 0;              // new samples in input_ since the last frame
    float* time_ = nullptr;       // FFTW's own aligned buffers
    void* bins_ = nullptr;
    void* forward_ = nullptr;
    void* inverse_ = nullptr;

    // Per bin.
    std::vector<float> noise_;         // the noise's power
    std::vector<float> presence_;      // speech present, smoothed, against getting stuck
    std::vector<float> smoothed_;      // the power smoothed, for the minimum
    std::vector<float> minimum_;       // its minimum in the window under way
    std::vector<float> minima_;        // and in the windows before (kWindows per bin)
    std::vector<float> lastClean_;     // the last frame's estimated speech power
    std::vector<float> gain_;
    std::vector<float> power_;         // this frame's
    std::vector<float> posteriori_;    // its power against the noise
    std::vector<float> priori_;        // the speech's estimated power against the noise
    std::vector<float> speechLikely_;  // priori_ around each bin, smoothed
    int frames_ = 0;
};

}  // namespace varnox::dsp
