#include "dsp/RecordingTap.h"

#include <algorithm>

#include "dsp/AudioLevel.h"

namespace varnox::dsp {

std::size_t RecordingTap::Process(std::span<const float> in, std::span<float> out)
{
    // A run is never longer than the room made for it; should one be, what does not fit
    // is not kept, and the engine counts it lost.
    frames_ = std::min(in.size(), kept_.size());
    for (std::size_t i = 0; i < frames_; ++i)
        kept_[i] = std::clamp(in[i] * kAudioHeadroom, -1.0f, 1.0f);
    if (in.data() != out.data())
        std::copy(in.begin(), in.end(), out.begin());
    return in.size();
}

}  // namespace varnox::dsp
