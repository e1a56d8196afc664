// Learns, from the I/Q alone while listening, the correction that cancels the receiver's mirror images at every frequency of the passband.
#pragma once

#include <array>
#include <complex>
#include <cstddef>

#include "dsp/MirrorState.h"

namespace varnox::dsp {

// How it works. A station is a proper complex signal: what it puts at +f is uncorrelated
// with what it puts at -f, E[X(f) X(-f)] = 0. The receiver's unequal I and Q paths add a
// little of the conjugate at -f, and that shows as a correlation between the bins at +f and
// -f of the I/Q's spectrum. So the I/Q is cut into frames of kFftSize samples (Hann window,
// FFT), and for each pair of bins +k, -k the power on either side and the correlation
// E[Y(k) Y(-k)] are averaged. These three numbers per pair are all it keeps of the signal,
// and they belong to the raw I/Q: what any correction would make of them follows from them
// exactly, so no statistics go stale when the correction changes.
//
// The correction (see MirrorState) is a short filter: its kTaps taps cannot follow the noise
// of hundreds of bins, and they carry what was learned at the stations across the bins where
// nothing was heard. The taps that leave the least correlation are found by Gauss-Newton,
// one step every tenth of a second, starting from the taps in force. Each step solves a
// weighted least-squares problem whose normal matrix is Toeplitz plus Hankel in the taps,
// built with three FFTs, so a step costs tens of microseconds whatever the band holds.
//
// Why this and not a gradient on E[z^2]: one pair of bins gives one equation for the
// correction on both its sides, and that equation is also solved by the correction that
// swaps them, which hands out the band mirrored: a strong station at -f. Here each pair is
// weighted by how far its power stands above the noise floor, so the side with the signal
// decides; each step starts from no correction or a sound one and is taken only if the result
// mirrors nowhere (MakesNoMirror), so it cannot walk over to the swapped solution. Bins at
// the floor weigh next to nothing, so an empty band leaves the correction as it was.
//
// Runs on the audio thread: everything is allocated in the constructor.
class MirrorEstimator {
public:
    using Taps = MirrorState::Taps;
    static constexpr int kFftSize = 512;

    explicit MirrorEstimator(int sampleRate);
    ~MirrorEstimator();
    MirrorEstimator(const MirrorEstimator&) = delete;
    MirrorEstimator& operator=(const MirrorEstimator&) = delete;

    // The raw I/Q, before the correction.
    void Feed(const std::complex<float>* iq, std::size_t n);
    // A tenth of a second of new frames came since the last Refine or Measure.
    bool Due() const { return framesSinceStep_ >= framesPerStep_; }

    // One step from `taps` toward the best correction; `taps` changes only to a sound one.
    // Also measures, as Measure does, what `taps` reached before the step.
    void Refine(Taps& taps);
    // The image rejection `taps` give on what was heard: the power of the stations that stand
    // 10 dB above the floor against the power of their remaining mirrors, in dB. NaN while no
    // station was heard.
    float Measure(const Taps& taps);
    float RejectionDb() const { return rejectionDb_; }

    // Forgets what was heard and starts from `state`'s taps, which stay as they are until
    // this band is known as well as the state's confidence says its was (two seconds at most).
    void Restart(const MirrorState& state);
    // How well the correction is known, slice by slice (see MirrorState).
    std::array<float, MirrorState::kBands> Confidence() const;

private:
    void Response(const Taps& taps, std::complex<double>* out);
    void Frame();
    // Output statistics of one pair under the response in response_; false for none yet.
    bool Prepare(const Taps& taps);

    int framesPerStep_;
    int framesSinceStep_ = 0;
    double decay_;  // of the averages per frame
    double holdFrames_;
    std::array<float, kFftSize> window_{};
    std::complex<float>* frame_;     // FFTW's own aligned buffers
    std::complex<float>* spectrum_;
    void* framePlan_;
    int filled_ = 0;

    // Per pair k = 1 .. kFftSize/2 - 1, summed with decay: |Y(k)|^2, |Y(-k)|^2, Y(k) Y(-k).
    static constexpr int kPairs = kFftSize / 2;
    std::array<double, kPairs> plus_{}, minus_{};
    std::array<std::complex<double>, kPairs> cross_{};
    double frames_ = 0, framesSquared_ = 0;  // the decayed count of frames, and of its squares
    std::array<double, kPairs> excess_{};    // of the frame at hand over each pair's average
    int clickFrames_ = 0;                    // left out in a row

    // A saved state: its taps are what the fit leans toward where nothing was heard, and they
    // stay in force untouched (held_) until this band is known as well as the state knew its.
    Taps prior_{};
    bool held_ = false;
    double heldInformation_ = 0;
    std::array<float, MirrorState::kBands> heldConfidence_{};
    std::array<double, kFftSize> information_{};  // per bin, as of the last step

    // Work space of a step (double precision: the normal matrix spans many decades).
    std::complex<double>* taps_;       // in: taps laid out for the FFT
    std::complex<double>* response_;   // out: A(k)
    std::complex<double>* sums_[3];    // per bin: Toeplitz, Hankel and right-hand side terms
    std::complex<double>* lags_[3];    // their inverse transforms
    void* tapsPlan_;
    void* lagsPlan_;
    std::array<std::complex<double>, kPairs> outCross_{};
    std::array<double, kPairs> outPlus_{}, outMinus_{}, weight_{};
    std::array<double, kFftSize> scratch_{};
    double floor_ = 0;
    std::array<std::complex<double>, MirrorState::kTaps * MirrorState::kTaps> normal_{};
    std::array<std::complex<double>, MirrorState::kTaps> rhs_{};
    float rejectionDb_;
};

}  // namespace varnox::dsp
