// The band as the window draws it: windowed FFTs of the I/Q, averaged, in dBFS, handed over a few times a second.
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/TripleBuffer.h"

namespace varnox::dsp {

// One picture of the passband: bins from -sampleRate/2 (index 0) up to just below
// +sampleRate/2, relative to the centre (the local oscillator), each in dBFS: a complex
// tone at full scale reads 0 dBFS in its bin.
struct SpectrumFrame {
    std::vector<float> dbfs;
    int sampleRate = 0;
    std::uint64_t sequence = 0;  // counts frames; 0 means none yet

    double BinHz(std::size_t bin) const
    {
        return (static_cast<double>(bin) - dbfs.size() / 2.0) * sampleRate / static_cast<double>(dbfs.size());
    }
};

// Fed the I/Q on the audio thread (without allocating), it transforms each run of
// fftSize samples, averages the powers over a frame's time, smooths them from frame to
// frame, and publishes framesPerSecond frames. Frames go through a triple buffer: the
// window takes the newest when it draws and never waits; frames it misses are dropped.
class Spectrum {
public:
    // fftSize 0 picks one that gives bins of 47 Hz or less at the rate (1024 at 48 kHz).
    Spectrum(int sampleRate, int framesPerSecond, int fftSize = 0, float smoothing = 0.5f);
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    int FftSize() const { return fftSize_; }

    // Audio thread.
    void process(std::span<const std::complex<float>> iq);

    // Window thread: the newest frame, or the one it had, valid until the next call.
    const SpectrumFrame& Latest();

private:
    void Transform();
    void PublishFrame();

    int sampleRate_;
    int fftSize_;
    int samplesPerFrame_;
    float smoothing_;
    std::vector<float> window_;
    std::complex<float>* in_ = nullptr;   // FFTW's own aligned buffers
    std::complex<float>* out_ = nullptr;
    void* plan_ = nullptr;
    int filled_ = 0;
    int sinceFrame_ = 0;
    int transforms_ = 0;
    std::vector<double> sum_;       // powers summed over this frame's transforms
    std::vector<double> smoothed_;  // powers smoothed over frames
    bool haveSmoothed_ = false;
    double scale_ = 1;
    std::uint64_t sequence_ = 0;
    TripleBuffer<SpectrumFrame> frames_;
};

}  // namespace varnox::dsp
