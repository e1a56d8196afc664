// The spectrum's line: the frames averaged over a time the listener sets, and each bin's peak held until cleared.
#pragma once

#include <span>
#include <vector>

namespace varnox {

// Averaging is exponential over `frames` frames (1: each frame as it comes), on the levels
// in dB: the listening path has already averaged the powers within each frame, so what is
// left is smoothing the picture, and in dB the noise settles as fast as a carrier does.
// Peaks are the highest level each bin reached in the frames as they came, before
// averaging, so that a short burst shows at the level it had.
class SpectrumTrace {
public:
    static constexpr int MaxAverageFrames = 50;  // two seconds at 25 frames a second

    void SetAveraging(int frames);
    int Averaging() const { return averageFrames_; }
    void SetPeakHold(bool on);
    bool PeakHold() const { return peakHold_; }
    void ResetPeaks() { peaks_.clear(); }
    // Both begin again with the next frame: another tuning, another rate.
    void Restart();

    void Add(std::span<const float> dbfs);
    std::span<const float> Average() const { return average_; }
    // Empty while peak hold is off, and after a reset until the next frame.
    std::span<const float> Peaks() const { return peaks_; }

private:
    int averageFrames_ = 1;
    bool peakHold_ = false;
    std::vector<float> average_;
    std::vector<float> peaks_;
};

}  // namespace varnox
