// Where a recording takes the audio: as it would play at full volume and unmuted, passed on
// untouched, so that a recording made at night with the speaker turned down is not silent.
#pragma once

#include <vector>

#include "dsp/Block.h"

namespace varnox::dsp {

class RecordingTap final : public AudioBlock {
public:
    // Room for the audio of one run of the chain.
    explicit RecordingTap(std::size_t maxFrames) : kept_(maxFrames) {}
    std::size_t Process(std::span<const float> in, std::span<float> out) override;
    // Audio thread, after the run: what it kept of it.
    std::span<const float> Kept() const { return {kept_.data(), frames_}; }

private:
    std::vector<float> kept_;
    std::size_t frames_ = 0;
};

}  // namespace varnox::dsp
