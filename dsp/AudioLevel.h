// The listener's volume and mute on the audio, with headroom, kept inside full scale.
#pragma once

#include "dsp/Block.h"

namespace varnox::dsp {

// The detectors give about full scale for a fully modulated signal held by the AGC; full
// volume is this much of it, so that speech peaks do not clip.
inline constexpr float kAudioHeadroom = 0.5f;

class AudioLevel final : public AudioBlock {
public:
    void Configure(const ListenSettings& settings) override;
    std::size_t Process(std::span<const float> in, std::span<float> out) override;

private:
    float gain_ = 0;
};

}  // namespace varnox::dsp
