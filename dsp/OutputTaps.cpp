#include "dsp/OutputTaps.h"

#include <algorithm>

namespace varnox::dsp {

IqOutTap::IqOutTap(bool on, int sampleRate, std::size_t maxBlock, const std::atomic<int>& shiftHz)
    : on_(on),
      shiftHz_(shiftHz),
      shifter_(sampleRate),
      resampler_(sampleRate, kRate),
      moved_(on ? maxBlock : 0),
      out_(on ? resampler_.MaxOutput(maxBlock) * 2 : 0)
{}

std::size_t IqOutTap::Process(std::span<const Complex> in, std::span<Complex> out)
{
    if (on_ && in.size() <= moved_.size()) {
        const int shift = shiftHz_.load(std::memory_order_relaxed);
        if (shift != shifter_.ShiftHz()) shifter_.SetShiftHz(shift);
        const std::span<Complex> moved(moved_.data(), in.size());
        shifter_.process(in, moved);
        // What does not fit is not gathered: the engine takes it after every call, and a
        // call brings at most one block.
        if (out_.size() - gathered_ >= resampler_.MaxOutput(in.size()))
            gathered_ += resampler_.process(moved, {out_.data() + gathered_, out_.size() - gathered_});
    }
    if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
    return in.size();
}

AudioOutTap::AudioOutTap(bool on, std::size_t maxFrames, const std::atomic<float>& gain)
    : on_(on), gain_(gain), out_(on ? maxFrames : 0)
{}

std::size_t AudioOutTap::Process(std::span<const float> in, std::span<float> out)
{
    if (on_) {
        const float gain = gain_.load(std::memory_order_relaxed);
        const std::size_t n = std::min(in.size(), out_.size() - gathered_);
        // Kept inside full scale: a decoder's input clips no more gently than a sound card.
        std::transform(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n), out_.begin() + static_cast<std::ptrdiff_t>(gathered_),
                       [gain](float x) { return std::clamp(x * gain, -1.0f, 1.0f); });
        gathered_ += n;
    }
    if (out.data() != in.data()) std::copy(in.begin(), in.end(), out.begin());
    return in.size();
}

}  // namespace varnox::dsp
