// Steady whistles (heterodynes) found in the audio and notched out, following them as they drift; and one notch where the listener puts it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/Block.h"

namespace varnox::dsp {

// On the demodulated audio. A whistle is a carrier beating with the dial: a steady tone
// that stays while speech comes and goes around it. So the block watches the audio's
// spectrum (4096-point transforms, bins of 11.7 Hz, 47 a second) for a narrow peak that
// stands 8 dB over its neighbourhood in nine frames of ten for about a second, and puts
// a notch on it: a second-order IIR notch, 40 Hz wide at -3 dB, at the peak's frequency
// found to a fraction of a bin. From then on the notch follows the peak from frame to
// frame, with a track of its frequency and its drift, and sits where the whistle is while
// the notch runs (a whistle drifting 30 Hz a second stays 45 dB down); it is let go when
// the peak has mostly gone (within about half a second). Up to four whistles at once.
//
// The listener's own notch, 50 Hz wide, sits at ListenSettings::notch.manualHz from the
// moment it is set; a whistle there is left to it. In CW the signal listened to is itself
// a steady tone, which the automatic notch would take for a whistle: it is for voice.
//
// Why not an adaptive line enhancer (an LMS predictor subtracted): it takes out whatever
// is predictable over its delay, and a voiced vowel is; it cuts speech's harmonics while
// a vowel lasts, and a weak whistle beside a strong one converges slowly. Speech moves
// its pitch and stops between syllables, so a test of persistence tells the two apart,
// and narrow notches placed on what passed it take little else: three together remove
// well under 1 dB of speech.
//
// The analysis looks at the input, so a notched whistle stays in view. The notches run on
// every sample; the analysis once every 1024 samples. The block adds no delay.
//
// Off (neither automatic nor a manual frequency) it copies its input unchanged.
class AutoNotch : public AudioBlock {
public:
    static constexpr int kMaxNotches = 4;  // found automatically; the manual one comes on top

    explicit AutoNotch(int audioRate = 48000);
    ~AutoNotch() override;
    AutoNotch(const AutoNotch&) = delete;
    AutoNotch& operator=(const AutoNotch&) = delete;

    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const float> in, std::span<float> out) override;

    // Any thread: the whistles notched now, automatically, and their frequencies in Hz
    // (0 in a free slot), for drawing them over an audio spectrum.
    int NotchCount() const { return notchCount_.load(std::memory_order_relaxed); }
    float NotchHz(int slot) const { return notchHz_[slot].load(std::memory_order_relaxed); }

private:
    // One second-order notch: exactly zero at its frequency, unity far from it.
    struct Notch {
        bool active = false;
        double hz = 0;        // where it notches
        double track = 0;     // where its whistle was in the last frame
        double drift = 0;     // and how far it moves a frame, in Hz
        double presence = 0;  // how often its peak was there, lately (0 .. 1)
        double b0 = 1, b1 = 0, a1 = 0, a2 = 0;
        double s1 = 0, s2 = 0;
        void Tune(double hz, double widthHz, int rate);
        void Reset() { s1 = s2 = 0; }
    };

    void Analyse();
    void Track(Notch& notch);
    void Acquire();
    bool Covered(int bin) const;
    double PeakHz(const float* power, int bin) const;
    double Floor(int bin) const;
    void Publish();

    const int rate_;
    bool automatic_ = false;
    float manualHz_ = 0;

    // Analysis.
    std::vector<float> window_;
    std::vector<float> history_;  // the last kSize input samples, a ring
    std::size_t historyPos_ = 0;
    std::size_t sinceAnalysis_ = 0;
    float* in_ = nullptr;  // FFTW's own aligned buffers
    void* out_ = nullptr;
    void* plan_ = nullptr;
    std::vector<float> power_;     // this frame
    std::vector<float> mean_;      // averaged over frames
    std::vector<float> present_;   // how often each bin stood over its neighbourhood
    std::vector<double> prefix_;   // running sums of mean_, for the neighbourhoods

    std::array<Notch, kMaxNotches> notches_{};
    Notch manual_{};

    std::atomic<int> notchCount_{0};
    std::array<std::atomic<float>, kMaxNotches> notchHz_{};
};

}  // namespace varnox::dsp
