// One receiver's own part of the listening chain: from the dial shift to the audio, on the band the front end leaves.
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "demod/ListenSettings.h"
#include "dsp/AgcBlock.h"
#include "dsp/AudioLevel.h"
#include "dsp/AutoNotch.h"
#include "dsp/Block.h"
#include "dsp/ChannelFilter.h"
#include "dsp/ChannelResampler.h"
#include "dsp/Detector.h"
#include "dsp/DialShift.h"
#include "dsp/ModeSwitch.h"
#include "dsp/NoiseReduction.h"
#include "dsp/OutputTaps.h"
#include "dsp/RecordingTap.h"
#include "dsp/SignalMeter.h"
#include "dsp/Squelch.h"
#include "dsp/TripleBuffer.h"

namespace varnox::dsp {

struct ReceiverConfig {
    int sampleRate = 48000;       // of the I/Q the front end hands over
    std::size_t maxBlock = 4096;  // the longest run
    int channelRate = 48000;
    bool recording = false;       // keeps each run's audio for a recording (RecordingTap)
    bool audioOut = false;        // gathers the audio before the volume for an output (AudioOutTap)
};

// Threads as in ListenChain: one audio thread calls Begin and Run; setting threads hand
// over the dial (an atomic), the settings (a triple buffer) and a new mode or passband (a
// demodulator made on their side); readings are atomics any thread reads.
class ReceiverChain {
public:
    ReceiverChain(const ReceiverConfig& config, const ListenSettings& settings, int dialFromLoHz);
    ReceiverChain(const ReceiverChain&) = delete;
    ReceiverChain& operator=(const ReceiverChain&) = delete;

    // Setting side.
    void SetDialFromLocalOscillatorHz(int hz);
    int DialFromLocalOscillatorHz() const { return dialHz_.load(std::memory_order_relaxed); }
    void ApplySettings(const ListenSettings& settings);
    ListenSettings Settings() const;
    void SetAudioOutGain(float gain) { audioOutGain_.store(gain, std::memory_order_relaxed); }
    float AudioOutGain() const { return audioOutGain_.load(std::memory_order_relaxed); }
    // Frees the demodulators the audio side let go of.
    void Reclaim();

    // Any thread.
    const SignalMeter& Meter() const { return meter_; }
    bool CarrierLocked() const { return detector_.Locked(); }
    bool SquelchOpen() const { return squelch_.IsOpen(); }

    // Audio thread. Begin at the start of a run: takes the newest demodulator and settings,
    // configures its own blocks with them, and returns them (null when none came) for the
    // blocks before it to take too. Run: the band at the I/Q's rate (left as it is) to
    // audio, at most MaxOutput(band.size()) frames written to `audio`. RunOver: the same
    // for the last receiver to take the band, which shifts it where it lies.
    const ListenSettings* Begin();
    std::size_t Run(std::span<const Complex> band, float* audio);
    std::size_t RunOver(std::span<Complex> band, float* audio);
    void BeginGathering() { audioOut_.Begin(); }

    std::size_t MaxOutput(std::size_t iqFrames) const { return resampler_.MaxOutput(iqFrames); }
    // After Run: the audio kept for a recording, and the audio gathered for an output
    // since BeginGathering.
    std::span<const float> RecordingAudio() const { return recordingTap_.Kept(); }
    std::span<const float> AudioOut() const { return audioOut_.Gathered(); }

private:
    void Configure(const ListenSettings& settings);
    std::size_t FromShifted(std::span<Complex> shifted, float* audio);

    const ReceiverConfig config_;

    mutable std::mutex setLock_;
    ListenSettings settings_;
    TripleBuffer<ListenSettings> handedOver_;
    std::atomic<int> dialHz_;
    std::atomic<float> audioOutGain_{1.0f};

    // The blocks, in the order they run.
    ModeSwitch mode_;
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

    std::vector<IqBlock*> onChannel_;
    std::vector<AudioBlock*> onAudio_;

    std::vector<Complex> shifted_;
    std::vector<Complex> channel_;
};

}  // namespace varnox::dsp
