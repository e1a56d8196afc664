// The listening path wired once: I/Q at 8 to 768 kHz in, 48 kHz mono audio and spectrum frames out.
#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "dsp/Blocks.h"
#include "dsp/Demodulator.h"
#include "dsp/Mode.h"
#include "dsp/Spectrum.h"
#include "dsp/SpscRing.h"

namespace varnox::dsp {

struct ChainConfig {
    int sampleRate = 48000;          // of the I/Q: 8000 to 768000, any rate between
    std::size_t maxBlock = 4096;     // the most I/Q frames one Process handles at once (longer runs are split)
    int spectrumFramesPerSecond = 25;
    int fftSize = 0;                 // 0: bins of about 47 Hz
};

// What a listener sets. The offset is where the dial sits in the I/Q's passband, from its
// centre (the local oscillator), in Hz.
struct ListenParams {
    int offsetHz = 15000;
    Mode mode = Mode::Am;
    int passbandHz = 0;      // 0: the mode's default
    bool agc = true;
    float manualGainDb = 0;  // with the AGC off
    float volume = 0.5f;     // 0 .. 1, linear
    bool mute = false;
    bool swapIq = false;
};

// The chain: swap I/Q, remove DC, (spectrum), shift the dial to 0 Hz, resample to 48 kHz,
// channel filter, signal meter, AGC, demodulator, volume.
//
// Threads. One audio thread calls Process. Any other thread (the window's, the server's
// through it) sets parameters: plain values go through atomics, a new mode or passband
// through a demodulator made on the setting thread and handed over lock-free; the setters
// take a lock among themselves that the audio thread never touches. The window reads the
// spectrum and the meter without waiting. A new sample rate is a new chain.
class ListenChain {
public:
    static constexpr int kAudioRate = 48000;

    explicit ListenChain(const ChainConfig& config, const ListenParams& params = {});
    ~ListenChain();
    ListenChain(const ListenChain&) = delete;
    ListenChain& operator=(const ListenChain&) = delete;

    int SampleRate() const { return config_.sampleRate; }

    // Setting thread(s). The offset is kept inside the I/Q's band (±sampleRate/2).
    void SetOffsetHz(int hz);
    // passbandHz 0: the mode's default; -1: keep the present width.
    void SetMode(Mode mode, int passbandHz = 0);
    void SetAgc(bool on);
    void SetManualGainDb(float db);
    void SetVolume(float volume);
    void SetMute(bool mute);
    void SetSwapIq(bool swap);
    ListenParams Params() const;

    // Window thread: the newest spectrum frame (valid until the next call) and the signal
    // in the passband, in dBFS, averaged over about a tenth of a second.
    const SpectrumFrame& LatestSpectrum();
    float SignalDbfs() const { return signalDbfs_.load(std::memory_order_relaxed); }

    // Audio thread. `audio` needs room for MaxAudioFrames(iq.size()); returns the number
    // of audio frames written. Never allocates, locks or waits.
    std::size_t MaxAudioFrames(std::size_t iqFrames) const;
    std::size_t Process(std::span<const std::complex<float>> iq, std::span<float> audio);
    // The same from interleaved left/right floats, as a sound card delivers them.
    std::size_t ProcessInterleaved(const float* leftRight, std::size_t frames, std::span<float> audio);

private:
    std::size_t ProcessBlock(std::span<const std::complex<float>> iq, float* audio);
    void Reclaim();  // setting thread: frees demodulators the audio thread let go

    const ChainConfig config_;

    // Setting side.
    mutable std::mutex setLock_;
    ListenParams params_;

    // Handed to the audio thread.
    std::atomic<int> offsetHz_;
    std::atomic<bool> agc_;
    std::atomic<float> manualGainDb_;
    std::atomic<float> volume_;
    std::atomic<bool> mute_;
    std::atomic<bool> swap_;
    std::atomic<Demodulator*> incoming_{nullptr};
    SpscRing<Demodulator*> retired_{16};

    // Audio side.
    std::unique_ptr<Demodulator> demodulator_;
    DcBlocker dcBlocker_;
    FrequencyShifter shifter_;
    Resampler resampler_;
    Agc agc_block_;
    Spectrum spectrum_;
    std::vector<std::complex<float>> work_;
    std::vector<std::complex<float>> channel_;
    float manualGainApplied_ = 0;
    double meterPower_ = 0;

    std::atomic<float> signalDbfs_{kFloorDbfs};
};

}  // namespace varnox::dsp
