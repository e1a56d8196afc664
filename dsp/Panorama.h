// A sweep of the band as one picture: each step's captured I/Q as a power spectrum, the flat middle of each laid edge to edge, and the signals standing out of it.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace varnox::dsp {

// The power spectrum of one step's I/Q: transforms of fftSize samples, half overlapping,
// Blackman-Harris windowed, their powers averaged; bins from -rate/2 up, in dBFS (a
// complex tone of amplitude 1 reads 0 in its bin). Made once, used for every step, on the
// window's thread.
class StepSpectrum {
public:
    explicit StepSpectrum(int fftSize);
    ~StepSpectrum();
    StepSpectrum(const StepSpectrum&) = delete;
    StepSpectrum& operator=(const StepSpectrum&) = delete;

    int FftSize() const { return size_; }
    // The window's equivalent noise bandwidth in bins: noise summed over bins reads this
    // much more than its power, a tone's bins summed as well.
    double NoiseBins() const { return noiseBins_; }
    // At least one transform's worth of I/Q; the rest after the last whole one is unused.
    std::vector<float> Dbfs(std::span<const std::complex<float>> iq);

private:
    int size_;
    std::vector<float> window_;
    double scale_ = 1;
    double noiseBins_ = 1;
    std::complex<float>* in_ = nullptr;
    std::complex<float>* out_ = nullptr;
    void* plan_ = nullptr;
};

// The swept range in bins of one width, filled step by step with the part of each step's
// spectrum nearest its own local oscillator.
class PanoramaPicture {
public:
    struct Step {
        double loHz = 0;
        double fromHz = 0, toHz = 0;  // the part it shows
        int sampleRate = 0;
        std::vector<float> dbfs;  // its whole spectrum, -rate/2 up
    };

    PanoramaPicture() = default;
    PanoramaPicture(double lowHz, double highHz, double binHz, double noiseBins);

    // Bins fromHz..toHz taken from the step's spectrum, each from the step's bin nearest
    // its frequency; a part outside the step's passband stays as it was.
    void Lay(Step step);

    double LowHz() const { return lowHz_; }
    double HighHz() const { return highHz_; }
    double BinHz() const { return binHz_; }
    double NoiseBins() const { return noiseBins_; }
    // Bin i covers LowHz + i BinHz up to the next; not yet swept: kFloorDbfs.
    const std::vector<float>& Dbfs() const { return dbfs_; }
    double HzOf(std::size_t bin) const { return lowHz_ + (static_cast<double>(bin) + 0.5) * binHz_; }
    std::size_t BinOf(double hz) const;
    const std::vector<Step>& Steps() const { return steps_; }
    // The step that laid a bin, or none.
    const Step* StepAt(std::size_t bin) const;

private:
    double lowHz_ = 0, highHz_ = 0, binHz_ = 1, noiseBins_ = 1;
    std::vector<float> dbfs_;
    std::vector<int> stepOf_;  // -1: not laid
    std::vector<Step> steps_;
};

struct PanoramaSignal {
    double hz = 0;
    float peakDbfs = 0;     // the strongest bin: the carrier, for a broadcast
    float channelDbfs = 0;  // the power in the passband around it, as the meter reads it
};

struct ChannelRange {
    double lowHz = 0, highHz = 0;  // channels on the raster from here to there
    double rasterHz = 5000;
};

struct PanoramaSearch {
    // Inside these, only the raster's channels: a carrier within catchHz of one, read over
    // channelHalfHz either side (an AM receiver's passband), the strongest within half the
    // raster (a neighbour's sideband is not a station).
    std::vector<ChannelRange> channels;
    double catchHz = 1000;
    double channelHalfHz = 3000;
    // Elsewhere: bins standing above their surroundings, none nearer than minSpacingHz to
    // a stronger one, read over peakHalfHz either side (a voice's passband).
    double minSpacingHz = 3000;
    double peakHalfHz = 1200;
    float aboveFloorDb = 12;  // the noise: a low percentile of the bins within 20 kHz
    // A receiver without mirror correction shows each strong station's mirror image about
    // 20 dB down on the other side of the local oscillator: with this set, a signal whose
    // mirror in its own step's spectrum stands mirrorDb or more above it is taken for an
    // image. A station up to some 16 dB below the one at its mirror still stands out of
    // that image and is kept; a weaker one is lost under it, as it is to the ear. Leave
    // it off with the correction in force, which takes the images away.
    bool dropMirrors = false;
    float mirrorDb = 18;
};

// By frequency. Runs on the window's thread (it allocates).
std::vector<PanoramaSignal> FindPanoramaSignals(const PanoramaPicture& picture, const PanoramaSearch& search);

}  // namespace varnox::dsp
