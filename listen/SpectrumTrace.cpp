/*
 * Smooths successive spectrum frames into one line and keeps each bin's highest level; a frame of
 * another size starts both afresh.
 */
#include "listen/SpectrumTrace.h"

#include <algorithm>

namespace varnox {

void SpectrumTrace::SetAveraging(int frames) { averageFrames_ = std::clamp(frames, 1, MaxAverageFrames); }

void SpectrumTrace::SetPeakHold(bool on)
{
    peakHold_ = on;
    peaks_.clear();
}

void SpectrumTrace::Restart()
{
    average_.clear();
    peaks_.clear();
}

void SpectrumTrace::Add(std::span<const float> dbfs)
{
    if (dbfs.empty())
        return;
    if (average_.size() != dbfs.size()) {
        // The first frame is taken whole, so the line does not climb from zero.
        average_.assign(dbfs.begin(), dbfs.end());
        peaks_.clear();
    } else {
        // Over 4 frames, an average of -80 and a new level of -60 give -75.
        const float a = 1.0f / static_cast<float>(averageFrames_);
        for (std::size_t i = 0; i < dbfs.size(); ++i)
            average_[i] += a * (dbfs[i] - average_[i]);
    }
    if (!peakHold_)
        return;
    if (peaks_.size() != dbfs.size())
        peaks_.assign(dbfs.begin(), dbfs.end());
    else
        for (std::size_t i = 0; i < dbfs.size(); ++i)
            peaks_[i] = std::max(peaks_[i], dbfs[i]);
}

}  // namespace varnox
