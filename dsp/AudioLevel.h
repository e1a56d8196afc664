// The listener's volume and mute on the audio, with headroom, kept inside full scale.
#pragma once

#include "dsp/Block.h"

namespace varnox::dsp {

class AudioLevel final : public AudioBlock {
public:
    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const float> in, std::span<float> out) override;

private:
    float gain_ = 0;
};

}  // namespace varnox::dsp
