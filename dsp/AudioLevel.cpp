/*
 * Scales audio by a gain that Configure derives from volume and mute, then clips it; `out` must
 * hold at least in.size() samples.
 */
#include "dsp/AudioLevel.h"

#include <algorithm>

namespace varnox::dsp {

void AudioLevel::Configure(const ListenSettings& settings)
{
    gain_ = settings.mute ? 0.0f : kAudioHeadroom * std::clamp(settings.volume, 0.0f, 1.0f);
}

std::size_t AudioLevel::Process(std::span<const float> in, std::span<float> out)
{
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = std::clamp(in[i] * gain_, -1.0f, 1.0f);
    return in.size();
}

}  // namespace varnox::dsp
