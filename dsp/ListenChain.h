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
#include "dsp/AudioLevel.h"
#include "dsp/Block.h"
#include "dsp/ChannelFilter.h"
#include "dsp/ChannelResampler.h"
#include "dsp/DcRemoval.h"
#include "dsp/Detector.h"
#include "dsp/DialShift.h"
#include "dsp/AgcBlock.h"
#include "dsp/AutoNotch.h"
#include "dsp/IqCapture.h"
#include "dsp/IqSwap.h"
#include "dsp/MirrorCorrection.h"
#include "dsp/ModeSwitch.h"
#include "dsp/NoiseBlanker.h"
#include "dsp/NoiseReduction.h"
#include "dsp/OutputTaps.h"
#include "dsp/RecordingTap.h"
#include "dsp/SignalMeter.h"
#include "dsp/Spectrum.h"
#include "dsp/SpectrumTap.h"
#include "dsp/Squelch.h"
#include "dsp/TripleBuffer.h"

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
};

// The chain is a list of blocks (dsp/Block.h), each with one job, run in the order they
// are wired (ListenChain.cpp, Wire): at the I/Q's rate, then resampled to the channel,
// then on the channel, the detector, and on the audio.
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
    int DialFromLocalOscillatorHz() const { return dialHz_.load(std::memory_order_relaxed); }

    // Window thread: the newest spectrum frame (valid until the next call) and the signal
    // in the passband, in dBFS, averaged over about a tenth of a second.
    const SpectrumFrame& LatestSpectrum();
    float SignalDbfs() const { return meter_.Dbfs(); }
    const SignalMeter& Meter() const { return meter_; }
    // Whether the synchronous detector holds a carrier (SAM, SAL, SAH).
    bool CarrierLocked() const { return detector_.Locked(); }
    // Whether the squelch lets the audio through (open also while it is off).
    bool SquelchOpen() const { return squelch_.IsOpen(); }
    // The mirror correction, for its rejection and for what it learned (Export, Import).
    MirrorCorrection& Mirror() { return mirror_; }
    const MirrorCorrection& Mirror() const { return mirror_; }
    // The I/Q as the spectrum sees it, counted and captured from a position on (a sweep of
    // the band): one thread at a time asks and takes.
    IqCapture& Capture() { return capture_; }

    // Setting thread(s), for other programs: the frequency (from the local oscillator)
    // that is moved to 0 Hz in the I/Q that goes out, and the gain on the audio that goes out.
    void SetIqOutShiftHz(int hz);
    void SetAudioOutGain(float gain) { audioOutGain_.store(gain, std::memory_order_relaxed); }

    // Audio thread, after Process: what it made for other programs (empty unless made with
    // ChainConfig::iqOut, audioOut), valid until the next Process.
    std::span<const Complex> IqOut() const { return iqOut_.Gathered(); }
    std::span<const float> AudioOut() const { return audioOut_.Gathered(); }

    // Audio thread. `audio` needs room for MaxAudioFrames(iq.size()); returns the number
    // of audio frames written. Never allocates, locks or waits.
    std::size_t MaxAudioFrames(std::size_t iqFrames) const;
    std::size_t Process(std::span<const std::complex<float>> iq, std::span<float> audio);
    // The same from interleaved left/right floats, as a sound card delivers them.
    std::size_t ProcessInterleaved(const float* leftRight, std::size_t frames, std::span<float> audio);
    // After Process: the audio of its last run as it would play at full volume and
    // unmuted, for a recording. All of it when Process was given at most maxBlock frames.
    std::span<const float> RecordingAudio() const { return recordingTap_.Kept(); }

private:
    void Wire();
    std::size_t ProcessRun(std::span<const std::complex<float>> iq, float* audio);
    template <typename Stage>
    void ConfigureAll(const Stage& stage, const ListenSettings& settings);

    const ChainConfig config_;

    // Setting side.
    mutable std::mutex setLock_;
    ListenSettings settings_;
    TripleBuffer<ListenSettings> handedOver_;
    std::atomic<int> dialHz_;
    std::atomic<int> iqOutShiftHz_{0};
    std::atomic<float> audioOutGain_{1.0f};

    // The blocks, in the order they run.
    ModeSwitch mode_;
    IqSwap swap_;
    DcRemoval dcRemoval_;
    MirrorCorrection mirror_;
    NoiseBlanker blanker_;
    IqOutTap iqOut_;
    SpectrumTap spectrum_;
    IqCapture capture_;
    DialShift dialShift_;
    ChannelResampler resampler_;
    ChannelFilter channelFilter_;
    SignalMeter meter_;
    Squelch squelch_;
    AgcBlock gain_;
    Detector detector_;
    AutoNotch notch_;
    NoiseReduction noiseReduction_;
    RecordingTap recordingTap_;
    AudioOutTap audioOut_;
    AudioLevel level_;

    std::vector<IqBlock*> atInputRate_;
    std::vector<IqBlock*> onChannel_;
    std::vector<AudioBlock*> onAudio_;

    // Audio side.
    std::vector<std::complex<float>> work_;
    std::vector<std::complex<float>> channel_;
};

}  // namespace varnox::dsp
