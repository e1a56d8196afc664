// The listening path wired once: I/Q at 8 to 768 kHz in, 48 kHz mono audio and spectrum frames out.
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "demod/ListenSettings.h"
#include "dsp/Block.h"
#include "dsp/DcRemoval.h"
#include "dsp/IqCapture.h"
#include "dsp/IqSwap.h"
#include "dsp/MirrorCorrection.h"
#include "dsp/NoiseBlanker.h"
#include "dsp/OutputTaps.h"
#include "dsp/ReceiverChain.h"
#include "dsp/Spectrum.h"
#include "dsp/SpectrumTap.h"

namespace varnox::dsp {

struct ChainConfig {
    int sampleRate = 48000;          // of the I/Q: 8000 to 768000, any rate between
    std::size_t maxBlock = 4096;     // the most I/Q frames one run handles at once (longer runs are split)
    int spectrumFramesPerSecond = 25;
    int fftSize = 0;                 // 0: bins of about 47 Hz
    // For other programs: the I/Q moved and at 48 kHz, the audio before the volume.
    bool iqOut = false;
    bool audioOut = false;
    int captureMs = 250;             // the longest stretch of I/Q the capture takes at once
    // Receivers beside the first on the same I/Q, each made with the chain and off until
    // turned on (SetSideActive): 0 to kMaxSides.
    int sides = 0;
};

// The chain is a list of blocks (dsp/Block.h), each with one job, run in the order they
// are wired (ListenChain.cpp, Wire): at the I/Q's rate, then resampled to the channel,
// then on the channel, the detector, and on the audio. What the whole band goes through
// (up to the capture) runs once; from the dial shift on, each receiver has its own blocks
// (dsp/ReceiverChain): the first, whose audio Process returns, and the side receivers,
// each heard in that audio (mixed) or on its own (SideAudio).
//
// Threads. One audio thread calls Process. Another thread (the session's, through the
// listening engine) hands over the settings and the dial's place: the settings as a whole
// through a triple buffer, taken at the start of a run and given to every block's
// Configure; the dial through an atomic; a new mode or passband as a demodulator made on
// the setting side. The setters take a lock among themselves that the audio thread never
// touches. The window reads the spectrum and the meter without waiting. A new sample rate
// is a new chain.
class ListenChain {
public:
    static constexpr int kAudioRate = 48000;
    static constexpr int kMaxSides = 3;

    explicit ListenChain(const ChainConfig& config, const ListenSettings& settings = {}, int dialFromLoHz = 0);
    ~ListenChain();
    ListenChain(const ListenChain&) = delete;
    ListenChain& operator=(const ListenChain&) = delete;

    int SampleRate() const { return config_.sampleRate; }

    // Setting thread(s). The dial's place from the local oscillator, kept inside the I/Q's
    // band (±sampleRate/2), and the listener's settings, both in force from the next run.
    void SetDialFromLocalOscillatorHz(int hz);
    void ApplySettings(const ListenSettings& settings);
    ListenSettings Settings() const;
    int DialFromLocalOscillatorHz() const { return first_.DialFromLocalOscillatorHz(); }

    // Window thread: the newest spectrum frame (valid until the next call) and the signal
    // in the passband, in dBFS, averaged over about a tenth of a second.
    const SpectrumFrame& LatestSpectrum();
    float SignalDbfs() const { return first_.Meter().Dbfs(); }
    const SignalMeter& Meter() const { return first_.Meter(); }
    // Whether the synchronous detector holds a carrier (SAM, SAL, SAH).
    bool CarrierLocked() const { return first_.CarrierLocked(); }
    // Whether the squelch lets the audio through (open also while it is off).
    bool SquelchOpen() const { return first_.SquelchOpen(); }
    // The mirror correction, for its rejection and for what it learned (Export, Import).
    MirrorCorrection& Mirror() { return mirror_; }
    const MirrorCorrection& Mirror() const { return mirror_; }
    // The I/Q as the spectrum sees it, counted and captured from a position on (a sweep of
    // the band): one thread at a time asks and takes.
    IqCapture& Capture() { return capture_; }

    // Setting thread(s), for other programs: the frequency (from the local oscillator)
    // that is moved to 0 Hz in the I/Q that goes out, and the gain on the audio that goes out.
    void SetIqOutShiftHz(int hz);
    void SetAudioOutGain(float gain) { first_.SetAudioOutGain(gain); }

    // The receivers beside the first (0 to config.sides - 1): the setting side of each (its
    // dial, settings, and its gain wherever it is heard) and its readings. On, one is
    // heard from the next run on; `mixed`, it is added into Process's audio after its
    // volume, times its gain; otherwise SideAudio has it, before its volume, times its gain.
    int Sides() const { return static_cast<int>(sides_.size()); }
    ReceiverChain& Side(int index) { return *sides_[static_cast<std::size_t>(index)]->chain; }
    const ReceiverChain& Side(int index) const { return *sides_[static_cast<std::size_t>(index)]->chain; }
    void SetSideActive(int index, bool on);
    bool SideActive(int index) const;
    void SetSideMixed(int index, bool mixed);
    // Audio thread, after Process: a side receiver's own audio (empty while it is off or mixed).
    std::span<const float> SideAudio(int index) const;

    // Audio thread, after Process: what it made for other programs (empty unless made with
    // ChainConfig::iqOut, audioOut), valid until the next Process.
    std::span<const Complex> IqOut() const { return iqOut_.Gathered(); }
    std::span<const float> AudioOut() const { return first_.AudioOut(); }

    // Audio thread. `audio` needs room for MaxAudioFrames(iq.size()); returns the number
    // of audio frames written. Never allocates, locks or waits.
    std::size_t MaxAudioFrames(std::size_t iqFrames) const;
    std::size_t Process(std::span<const std::complex<float>> iq, std::span<float> audio);
    // The same from interleaved left/right floats, as a sound card delivers them.
    std::size_t ProcessInterleaved(const float* leftRight, std::size_t frames, std::span<float> audio);
    // After Process: the audio of its last run as it would play at full volume and
    // unmuted, for a recording. All of it when Process was given at most maxBlock frames.
    std::span<const float> RecordingAudio() const { return first_.RecordingAudio(); }

private:
    // A receiver beside the first. Its audio, when mixed, comes by a queue of its own: its
    // resampler gives a frame more or less than the first one's in a run now and then, and
    // the queue keeps its audio whole across runs.
    struct SideReceiver {
        std::unique_ptr<ReceiverChain> chain;
        std::atomic<bool> on{false};
        std::atomic<bool> mixed{true};
        bool wasOn = false;      // audio thread: on in the last run
        bool heardMixed = true;  // audio thread: in force for the last run
        std::vector<float> audio;
        std::size_t made = 0;  // frames of audio in the last run
        std::vector<float> queue;
        std::size_t queued = 0;
    };
    void Wire();
    std::size_t ProcessRun(std::span<const std::complex<float>> iq, float* audio);
    void RunSide(SideReceiver& side, std::span<const Complex> band);
    void MixSide(SideReceiver& side, float* audio, std::size_t frames);
    template <typename Stage>
    void ConfigureAll(const Stage& stage, const ListenSettings& settings);

    const ChainConfig config_;

    std::atomic<int> iqOutShiftHz_{0};

    // The blocks the whole band goes through, in the order they run.
    IqSwap swap_;
    DcRemoval dcRemoval_;
    MirrorCorrection mirror_;
    NoiseBlanker blanker_;
    IqOutTap iqOut_;
    SpectrumTap spectrum_;
    IqCapture capture_;
    std::vector<IqBlock*> atInputRate_;

    ReceiverChain first_;
    std::vector<std::unique_ptr<SideReceiver>> sides_;

    // Audio side.
    std::vector<std::complex<float>> work_;
};

}  // namespace varnox::dsp
