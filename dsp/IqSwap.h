// Left and right exchanged, for a front end or cable that brings Q on the left (which mirrors the band).
#pragma once

#include "dsp/Block.h"

namespace varnox::dsp {

class IqSwap final : public IqBlock {
public:
    void Configure(const ListenSettings& settings) override { on_ = settings.swapIq; }
    std::size_t Process(std::span<const Complex> in, std::span<Complex> out) override;

private:
    bool on_ = false;
};

}  // namespace varnox::dsp
